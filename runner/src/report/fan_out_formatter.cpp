// Forwarding in a fixed order: the console first, so that what a person sees never waits for
// the second report.
#include "report/fan_out_formatter.hpp"

namespace runner {

// Passes each report event to two owned formatters, one after the other on the calling thread,
// with the same arguments. Neither pointer is checked, so both must be set. An exception from the
// first leaves the second without that event. Only the end of the run has results to combine.
void FanOutFormatter::listing_started() {
    first_->listing_started();
    second_->listing_started();
}

void FanOutFormatter::test_listed(const TestEntry& entry, std::string_view kind_word) {
    first_->test_listed(entry, kind_word);
    second_->test_listed(entry, kind_word);
}

void FanOutFormatter::listing_finished(std::size_t tests, std::size_t benchmarks,
                                       std::size_t ignored) {
    first_->listing_finished(tests, benchmarks, ignored);
    second_->listing_finished(tests, benchmarks, ignored);
}

void FanOutFormatter::start_of_run(std::size_t count, std::optional<std::uint64_t> seed) {
    first_->start_of_run(count, seed);
    second_->start_of_run(count, seed);
}

void FanOutFormatter::test_started(const TestEntry& entry) {
    first_->test_started(entry);
    second_->test_started(entry);
}

void FanOutFormatter::long_running(const TestEntry& entry) {
    first_->long_running(entry);
    second_->long_running(entry);
}

void FanOutFormatter::test_finished(const CompletedTest& test, const RunTally& tally) {
    first_->test_finished(test, tally);
    second_->test_finished(test, tally);
}

bool FanOutFormatter::end_of_run(const RunTally& tally) {
    // Both results are stored before they are joined: with the calls inside the && expression, a
    // false from the first would skip the second's ending.
    const bool first = first_->end_of_run(tally);
    const bool second = second_->end_of_run(tally);
    return first && second;
}

void FanOutFormatter::run_interrupted(const RunTally& tally,
                                      const std::vector<const TestEntry*>& interrupted,
                                      std::string_view reason) {
    // The file first: a console nobody reads any more must not keep it from being completed.
    second_->run_interrupted(tally, interrupted, reason);
    first_->run_interrupted(tally, interrupted, reason);
}

}  // namespace runner
