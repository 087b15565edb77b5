// Details that a failing check can add after its failure report: what the test had at hand when
// it failed (a command, its output, a diff), written only when the program asks for them.
#pragma once

#include <functional>
#include <string>

namespace runner {

// While alive, every test failure raised on this thread carries `explain()`'s text, which the
// runner writes after the failure report. Scopes nest: the outer ones' texts come first. The
// text is made when the failure is raised, so it must not fail itself; one that throws is left
// out.
class FailureDetails {
  public:
    explicit FailureDetails(std::function<std::string()> explain);
    ~FailureDetails();
    FailureDetails(const FailureDetails&) = delete;
    FailureDetails& operator=(const FailureDetails&) = delete;

  private:
    std::function<std::string()> explain_;
    FailureDetails* outer_;
    friend std::string current_failure_details();
};

// The texts of the scopes alive on this thread, outermost first; empty when there are none.
std::string current_failure_details();

}  // namespace runner
