// The pretty report: with one worker the name is written when the test starts so a hanging test
// stays visible; with several, the whole line is written when the result arrives.
#include "report/pretty_formatter.hpp"

#include <fmt/format.h>

namespace runner {

// Prints a line of text per test, then the collected output and a summary. A result line is built
// from pieces in a fixed order: name, outcome, optional time, newline. The name comes from
// test_started or test_finished depending on `several_workers_`, and both must test that same flag
// or the name would appear twice or not at all. The listing methods use none of this run state.
PrettyFormatter::PrettyFormatter(OutputSink& sink, const FormatterSettings& settings)
    : out_(sink, settings.use_color, settings.flush_each_piece),
      use_color_(settings.use_color),
      several_workers_(settings.several_workers),
      name_width_(settings.name_width),
      time_limits_(settings.time_limits) {}

void PrettyFormatter::listing_started() {}

void PrettyFormatter::test_listed(const TestEntry& entry, std::string_view kind_word) {
    out_.plain(listing_line(entry, kind_word));
}

void PrettyFormatter::listing_finished(std::size_t tests, std::size_t benchmarks,
                                       std::size_t /*ignored*/) {
    // The blank line sets the counts apart from the entries, so an empty listing prints just "0
    // tests, 0 benchmarks".
    if (tests + benchmarks > 0) {
        out_.plain("\n");
    }
    out_.plain(fmt::format("{} {}, {} {}\n", tests, tests == 1 ? "test" : "tests", benchmarks,
                           benchmarks == 1 ? "benchmark" : "benchmarks"));
}

void PrettyFormatter::start_of_run(std::size_t count, std::optional<std::uint64_t> seed) {
    out_.plain(run_header(count, seed));
}

void PrettyFormatter::test_started(const TestEntry& entry) {
    if (!several_workers_) {
        out_.plain(test_name_piece(entry, name_width_));
    }
}

void PrettyFormatter::long_running(const TestEntry& entry) {
    out_.plain(long_running_line(entry));
}

void PrettyFormatter::test_finished(const CompletedTest& test, const RunTally& /*tally*/) {
    if (several_workers_) {
        out_.plain(test_name_piece(*test.entry, name_width_));
    }
    // The name is already on the line by now, whichever method wrote it; the newline must come
    // last to close it.
    write_outcome(test);
    write_time_suffix(test);
    out_.plain("\n");
}

void PrettyFormatter::write_outcome(const CompletedTest& test) {
    switch (test.outcome.kind) {
        case TestOutcome::Kind::ok:
            out_.colored("ok", kGreen);
            break;
        case TestOutcome::Kind::failed:
        case TestOutcome::Kind::failed_with_message:
            out_.colored("FAILED", kRed);
            break;
        case TestOutcome::Kind::ignored:
            // The reason may come from the entry or from a test that skipped itself; without one
            // the bare word is printed.
            if (const auto reason = test.outcome.ignore_reason(*test.entry)) {
                out_.colored(fmt::format("ignored, {}", *reason), kYellow);
            } else {
                out_.colored("ignored", kYellow);
            }
            break;
        case TestOutcome::Kind::bench:
            out_.colored("bench", kCyan);
            out_.plain(": " + bench_samples_text(test.outcome.samples));
            break;
        case TestOutcome::Kind::time_limit_failure:
            out_.colored("FAILED (time limit exceeded)", kRed);
            break;
    }
}

void PrettyFormatter::write_time_suffix(const CompletedTest& test) {
    // Also guards the use of `time_limits_` further down, which needs a value.
    if (!time_limits_ || !test.duration) {
        return;
    }
    const std::string suffix = fmt::format(" <{}>", format_test_duration(*test.duration));
    if (!use_color_) {
        out_.plain(suffix);
        return;
    }
    // The critical bound is tested first, or a duration past both bounds would turn yellow. Both
    // are inclusive: with warn at 50 ms and critical at 100 ms, 100 ms is red, 50 ms yellow and 49
    // ms plain.
    const TimeThreshold threshold = time_limits_->for_kind(test.entry->kind);
    if (*test.duration >= threshold.critical) {
        out_.colored(suffix, kRed);
    } else if (*test.duration >= threshold.warn) {
        out_.colored(suffix, kYellow);
    } else {
        out_.plain(suffix);
    }
}

bool PrettyFormatter::end_of_run(const RunTally& tally) {
    // The flag governs the output of passed tests only; the sections below do not depend on it.
    if (tally.show_output) {
        write_result_section(out_, "successes", tally.successes);
    }
    // The failed count covers both lists, so each is checked on its own to avoid a section with no
    // entries.
    if (tally.failed != 0) {
        if (!tally.failures.empty()) {
            write_result_section(out_, "failures", tally.failures);
        }
        if (!tally.time_failures.empty()) {
            write_result_section(out_, "failures (time limit exceeded)", tally.time_failures);
        }
    }
    if (!tally.unfinished.empty()) {
        write_result_section(out_, "not finished", tally.unfinished);
    }
    write_summary(out_, tally);
    // Tests listed as not finished do not make the run fail here; only failed ones do.
    return tally.failed == 0;
}

}  // namespace runner
