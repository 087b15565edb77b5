// JSON event lines, built by hand so that the key order and the number forms are fixed.
#include "report/json_formatter.hpp"

#include <fmt/format.h>

#include "report/json_text.hpp"
#include "runner/text.hpp"

namespace runner {
namespace {

// Turns each report event into one JSON object that is put together in memory and then handed to
// write_line, which writes and flushes it, so a reader of the stream gets the event at once.
// Names, messages and captured output pass through json_string, which escapes them and adds the
// quotes; times pass through json_float and stand unquoted as JSON numbers. Nothing is remembered
// between events, and the totals of the closing line come from the tally passed in.
std::string json_string(std::string_view text) {
    return "\"" + json_escaped(text) + "\"";
}

// For example, 1500000000 ns becomes 1 + 500000000 / 1e9 and is written as 1.5.
std::string seconds(Duration d) {
    return json_float(duration_seconds(d));
}

// The default covers the three failure kinds. A bench outcome would land there too, but
// test_finished returns before it asks for a word.
std::string_view event_word(TestOutcome::Kind kind) {
    switch (kind) {
        case TestOutcome::Kind::ok:
            return "ok";
        case TestOutcome::Kind::ignored:
            return "ignored";
        default:
            return "failed";
    }
}

}  // namespace

void JsonFormatter::write_line(const std::string& line) {
    sink_.write(line);
    sink_.flush();
}

void JsonFormatter::listing_started() {
    write_line("{ \"type\": \"suite\", \"event\": \"discovery\" }\n");
}

void JsonFormatter::test_listed(const TestEntry& entry, std::string_view kind_word) {
    // Doubled braces are fmt's escape for one literal brace. An entry without an ignore message
    // gets an empty string, so the key is present in every line.
    write_line(fmt::format(
        "{{ \"type\": {}, \"event\": \"discovered\", \"name\": {}, \"ignore\": {}, "
        "\"ignore_message\": {}, \"source_path\": {}, \"start_line\": {}, \"start_col\": {}, "
        "\"end_line\": {}, \"end_col\": {} }}\n",
        json_string(kind_word), json_string(entry.name), entry.ignore,
        json_string(entry.ignore_message.value_or("")), json_string(entry.source_path),
        entry.start_line, entry.start_col, entry.end_line, entry.end_col));
}

void JsonFormatter::listing_finished(std::size_t tests, std::size_t benchmarks,
                                     std::size_t ignored) {
    write_line(fmt::format(
        "{{ \"type\": \"suite\", \"event\": \"completed\", \"tests\": {}, \"benchmarks\": {}, "
        "\"total\": {}, \"ignored\": {} }}\n",
        tests, benchmarks, tests + benchmarks, ignored));
}

void JsonFormatter::start_of_run(std::size_t count, std::optional<std::uint64_t> seed) {
    // Carries its own leading comma, so that without a seed the object closes right after the
    // count. With 3 tests and seed 7 the line ends in "test_count": 3, "shuffle_seed": 7 }.
    const std::string seed_member = seed ? fmt::format(", \"shuffle_seed\": {}", *seed) : "";
    write_line(
        fmt::format("{{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": {}{} }}\n",
                    count, seed_member));
}

void JsonFormatter::test_started(const TestEntry& entry) {
    write_line(fmt::format("{{ \"type\": \"test\", \"event\": \"started\", \"name\": {} }}\n",
                           json_string(entry.name)));
}

void JsonFormatter::long_running(const TestEntry& entry) {
    write_line(fmt::format("{{ \"type\": \"test\", \"event\": \"timeout\", \"name\": {} }}\n",
                           json_string(entry.name)));
}

void JsonFormatter::test_finished(const CompletedTest& test, const RunTally& /*tally*/) {
    const TestEntry& entry = *test.entry;
    const TestOutcome& outcome = test.outcome;
    if (outcome.kind == TestOutcome::Kind::bench) {
        const BenchSamples& s = outcome.samples;
        const std::string throughput =
            s.mb_per_second != 0 ? fmt::format(", \"mib_per_second\": {}", s.mb_per_second) : "";
        write_line(fmt::format(
            "{{ \"type\": \"bench\", \"name\": {}, \"median\": {}, \"deviation\": {}{} }}\n",
            json_string(entry.name), json_float(s.median), json_float(s.max - s.min), throughput));
        return;
    }
    std::string line = fmt::format("{{ \"type\": \"test\", \"name\": {}, \"event\": \"{}\"",
                                   json_string(entry.name), event_word(outcome.kind));
    if (test.duration) {
        line += ", \"exec_time\": " + seconds(*test.duration);
    }
    if (!test.captured.empty() && (outcome.kind != TestOutcome::Kind::ok || show_output_)) {
        line += ", \"stdout\": " + json_string(to_text_lossy(test.captured));
    }
    if (outcome.kind == TestOutcome::Kind::failed_with_message) {
        line += ", \"message\": " + json_string(outcome.message);
    } else if (outcome.kind == TestOutcome::Kind::time_limit_failure) {
        line += ", \"reason\": \"time limit exceeded\"";
    } else if (outcome.kind == TestOutcome::Kind::ignored) {
        if (const auto reason = outcome.ignore_reason(entry)) {
            line += ", \"message\": " + json_string(*reason);
        }
    }
    line += " }\n";
    write_line(line);
}

bool JsonFormatter::end_of_run(const RunTally& tally) {
    // Success depends on the failed count alone, so a run of no tests counts as ok.
    const bool ok = tally.failed == 0;
    // A run without a measured duration reports an exec_time of 0.
    write_line(fmt::format(
        "{{ \"type\": \"suite\", \"event\": \"{}\", \"passed\": {}, \"failed\": {}, "
        "\"ignored\": {}, \"measured\": {}, \"filtered_out\": {}, \"exec_time\": {} }}\n",
        ok ? "ok" : "failed", tally.passed, tally.failed, tally.ignored, tally.measured,
        tally.filtered_out, seconds(tally.run_duration.value_or(Duration::zero()))));
    return ok;
}

}  // namespace runner
