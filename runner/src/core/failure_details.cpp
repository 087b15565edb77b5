// The details scopes of one thread form a chain through the stack: no allocation and no lock,
// and a thread without scopes pays one pointer test per failure.
#include "runner/failure_details.hpp"

#include <utility>
#include <vector>

namespace runner {
namespace {

thread_local FailureDetails* t_innermost = nullptr;

}  // namespace

FailureDetails::FailureDetails(std::function<std::string()> explain)
    : explain_(std::move(explain)), outer_(t_innermost) {
    t_innermost = this;
}

FailureDetails::~FailureDetails() {
    t_innermost = outer_;
}

std::string current_failure_details() {
    std::vector<const FailureDetails*> chain;
    for (const FailureDetails* scope = t_innermost; scope != nullptr; scope = scope->outer_) {
        chain.push_back(scope);
    }
    std::string text;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        try {
            text += (*it)->explain_();
        } catch (...) {
            // Details are help, never a second failure.
        }
    }
    return text;
}

}  // namespace runner
