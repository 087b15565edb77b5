// Forwarding with one flush after each event, written or not: a flush with nothing buffered
// writes nothing.
#include "report/flush_per_event.hpp"

namespace runner {

// Every operation here hands its arguments unchanged to the wrapped formatter and then flushes the
// shared sink, so the text of one event leaves together. The order matters: flushing first would
// hold an event's text back until the next event. An exception from the wrapped call skips the
// flush and goes on to the caller.
void FlushPerEvent::listing_started() {
    formatter_->listing_started();
    sink_.flush();
}

void FlushPerEvent::test_listed(const TestEntry& entry, std::string_view kind_word) {
    formatter_->test_listed(entry, kind_word);
    sink_.flush();
}

void FlushPerEvent::listing_finished(std::size_t tests, std::size_t benchmarks,
                                     std::size_t ignored) {
    formatter_->listing_finished(tests, benchmarks, ignored);
    sink_.flush();
}

void FlushPerEvent::start_of_run(std::size_t count, std::optional<std::uint64_t> seed) {
    formatter_->start_of_run(count, seed);
    sink_.flush();
}

void FlushPerEvent::test_started(const TestEntry& entry) {
    formatter_->test_started(entry);
    sink_.flush();
}

void FlushPerEvent::long_running(const TestEntry& entry) {
    formatter_->long_running(entry);
    sink_.flush();
}

void FlushPerEvent::test_finished(const CompletedTest& test, const RunTally& tally) {
    formatter_->test_finished(test, tally);
    sink_.flush();
}

bool FlushPerEvent::end_of_run(const RunTally& tally) {
    // Kept in a local because the flush has to come between the formatter's last write and the
    // return.
    const bool success = formatter_->end_of_run(tally);
    sink_.flush();
    return success;
}

void FlushPerEvent::run_interrupted(const RunTally& tally,
                                    const std::vector<const TestEntry*>& interrupted,
                                    std::string_view reason) {
    formatter_->run_interrupted(tally, interrupted, reason);
    sink_.flush();
}

}  // namespace runner
