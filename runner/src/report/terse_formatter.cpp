// The terse report: passing and ignored tests become one character each, 87 to a line ended by a
// "reported/total" mark; failures get a line of their own.
#include "report/terse_formatter.hpp"

#include <fmt/format.h>

namespace runner {
namespace {

// A line of marks is 88 columns wide; the 88th position is where the progress mark starts.
constexpr std::size_t kLineWidth = 88;

}  // namespace

TerseFormatter::TerseFormatter(OutputSink& sink, const FormatterSettings& settings)
    : out_(sink, settings.use_color, settings.flush_each_piece),
      several_workers_(settings.several_workers),
      name_width_(settings.name_width) {}

void TerseFormatter::listing_started() {}

void TerseFormatter::test_listed(const TestEntry& entry, std::string_view kind_word) {
    out_.plain(listing_line(entry, kind_word));
}

void TerseFormatter::listing_finished(std::size_t, std::size_t, std::size_t) {}

void TerseFormatter::start_of_run(std::size_t count, std::optional<std::uint64_t> seed) {
    total_ = count;
    out_.plain(run_header(count, seed));
}

// With one worker the name goes out before the benchmark runs and test_finished adds the figures
// after it. With several, other results could come in between, so test_finished writes name and
// figures together.
void TerseFormatter::test_started(const TestEntry& entry) {
    if (entry.is_benchmark() && !several_workers_) {
        out_.plain(test_name_piece(entry, name_width_));
    }
}

void TerseFormatter::long_running(const TestEntry& entry) {
    out_.plain(long_running_line(entry));
}

// Ends the current line of marks. The count is the value of reported_ at the call, so callers
// decide whether the latest result is included.
void TerseFormatter::write_progress() {
    out_.plain(fmt::format(" {}/{}\n", reported_, total_));
    column_ = 0;
}

void TerseFormatter::write_mark(std::string_view mark, Color color) {
    out_.colored(mark, color);
    ++reported_;
    ++column_;
    // Since write_progress sets column_ back to 0, this is true at the 87th mark of a line (87 %
    // 88 == 87). In a run of 100 passing tests the first line ends in " 87/100" and the other 13
    // marks stay on an open line.
    if (column_ % kLineWidth == kLineWidth - 1) {
        write_progress();
    }
}

void TerseFormatter::test_finished(const CompletedTest& test, const RunTally& /*tally*/) {
    switch (test.outcome.kind) {
        case TestOutcome::Kind::ok:
            write_mark(".", kGreen);
            break;
        case TestOutcome::Kind::ignored:
            write_mark("i", kYellow);
            break;
        case TestOutcome::Kind::failed:
        case TestOutcome::Kind::failed_with_message:
        case TestOutcome::Kind::time_limit_failure:
            // A partial line of marks is closed first, so the failure starts in the first column.
            // This failure is counted only afterwards: after 5 passes out of 20 the mark reads "
            // 5/20". Right after a full line or another failure column_ is 0 and no second mark is
            // written.
            if (column_ != 0) {
                write_progress();
            }
            ++reported_;
            out_.plain(fmt::format("{} --- ", test.entry->name));
            out_.colored("FAILED", kRed);
            out_.plain("\n");
            break;
        case TestOutcome::Kind::bench:
            if (several_workers_) {
                out_.plain(test_name_piece(*test.entry, name_width_));
            }
            out_.colored("bench", kCyan);
            out_.plain(": " + bench_samples_text(test.outcome.samples) + "\n");
            break;
    }
}

bool TerseFormatter::end_of_run(const RunTally& tally) {
    if (tally.show_output) {
        write_result_section(out_, "successes", tally.successes);
    }
    // Written even when every failure was a time-limit failure; those are not listed here.
    if (tally.failed != 0) {
        write_result_section(out_, "failures", tally.failures);
    }
    if (!tally.unfinished.empty()) {
        write_result_section(out_, "not finished", tally.unfinished);
    }
    write_summary(out_, tally);
    // Only a run of exactly one test, ignored with a message, repeats that message after the
    // summary. The size check comes before front(), which needs a non-empty list.
    if (total_ == 1 && tally.ignored_tests.size() == 1 &&
        tally.ignored_tests.front()->ignore_message) {
        const TestEntry& entry = *tally.ignored_tests.front();
        out_.plain(
            fmt::format("test: {}, ignore_message: {}\n\n", entry.name, *entry.ignore_message));
    }
    // Only the failure count decides the result; unfinished tests are listed above but not
    // consulted here.
    return tally.failed == 0;
}

}  // namespace runner
