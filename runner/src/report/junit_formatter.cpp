// JUnit test cases per outcome and the class-name rule by test kind.
#include "report/junit_formatter.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "report/json_text.hpp"
#include "report/pretty_formatter.hpp"
#include "report/xml_text.hpp"

namespace runner {
namespace {

// The class name of a unit test declared at the top level of the program.
constexpr std::string_view kTopLevelClass = "root";

// Cuts white space off both ends. The result is a view into `text`, so a caller that keeps it must
// copy it; text of white space alone gives an empty view.
std::string_view trim(std::string_view text) {
    constexpr std::string_view kSpace = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(kSpace);
    return text.substr(first, last - first + 1);
}

// With `measured` the time is the body's, which is always taken. Otherwise it is `duration`,
// present only while time limits are on, and "0" stands in without it. A test of 250 ms reads
// "0.25".
std::string time_text(const CompletedTest& test, bool measured) {
    if (measured) {
        return json_float(duration_seconds(test.elapsed));
    }
    return test.duration ? json_float(duration_seconds(*test.duration)) : "0";
}

// Without a newline find returns npos, and substr then takes the whole text.
std::string_view first_line(std::string_view text) {
    return text.substr(0, text.find('\n'));
}

// The path of the test's declaration with forward slashes, as repositories and dashboards write
// it.
std::string location_file(const TestEntry& entry) {
    std::string path(entry.source_path);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// Leaves the tag open, so that the caller can add attributes and then choose between "/>" and a
// body. `time` is inserted unescaped and must be plain number text.
std::string testcase_start(const JunitNames& names, const std::string& time) {
    return fmt::format("<testcase classname=\"{}\" name=\"{}\" time=\"{}\"",
                       xml_attribute(names.class_name), xml_attribute(names.name), time);
}

// A failed test as dashboards read it: where it failed on the test case, a one-line message,
// the report and its details as the failure's text, and the test's own output apart from them.
std::string dashboard_failure(const CompletedTest& test, const std::string& start) {
    std::string piece = start;
    // The place where the failure was raised is preferred; the test's declaration stands in when
    // that is unknown, and with neither the attributes are left out.
    if (!test.failure_file.empty()) {
        piece += fmt::format(" file=\"{}\" line=\"{}\"", xml_attribute(test.failure_file),
                             test.failure_line);
    } else if (!test.entry->source_path.empty()) {
        piece += fmt::format(" file=\"{}\" line=\"{}\"", xml_attribute(location_file(*test.entry)),
                             test.entry->start_line);
    }
    piece += ">";
    // An outcome with its own message supplies the attribute; a plain failure uses the first line
    // of what the body reported.
    const bool with_message = test.outcome.kind == TestOutcome::Kind::failed_with_message;
    const std::string_view message =
        with_message ? std::string_view(test.outcome.message) : first_line(test.failure_message);
    std::string body = test.failure_report;
    if (with_message) {
        // The note starts on its own line: a newline is added only when the report has text that
        // does not already end in one. Testing for empty first keeps back() off an empty string.
        body += body.empty() || body.back() == '\n' ? "" : "\n";
        body += "note: " + test.outcome.message;
    }
    piece +=
        fmt::format("<failure message=\"{}\" type=\"assert\"", xml_attribute(first_line(message)));
    piece += body.empty() ? "/>" : ">" + xml_cdata(body) + "</failure>";
    std::string own = test.captured;
    // The captured output holds the report too, so it is cut out here to keep it from appearing
    // twice. Searching from the end spares equal text printed earlier: output "a\nR\n" with report
    // "R\n" leaves "a\n". When the report is not found, the output stays whole.
    if (!test.failure_report.empty()) {
        if (const std::size_t at = own.rfind(test.failure_report); at != std::string::npos) {
            own.erase(at, test.failure_report.size());
        }
    }
    if (!own.empty()) {
        piece += "<system-out>" + xml_cdata(own) + "</system-out>";
    }
    return piece + "</testcase>";
}

}  // namespace

JunitNames junit_names(const TestEntry& entry) {
    const std::string_view name = entry.name;
    switch (entry.kind) {
        case TestKind::integration:
            return {"integration", std::string(name)};
        case TestKind::unit: {
            // The last separator decides, so "a::b::c" gives class "a::b" and name "c".
            const auto last = name.rfind("::");
            if (last == std::string_view::npos) {
                return {std::string(kTopLevelClass), std::string(name)};
            }
            return {std::string(name.substr(0, last)), std::string(name.substr(last + 2))};
        }
        case TestKind::doc_example: {
            constexpr std::string_view kSeparator = " - ";
            // "a - b" gives class "a" and name "b", while "a - b - c" goes whole under "unknown".
            const auto at = name.find(kSeparator);
            // Only a name of exactly two parts has a class; anything else is reported whole.
            if (at != std::string_view::npos &&
                name.find(kSeparator, at + kSeparator.size()) == std::string_view::npos) {
                return {std::string(trim(name.substr(0, at))),
                        std::string(trim(name.substr(at + kSeparator.size())))};
            }
            return {"unknown", std::string(name)};
        }
        case TestKind::unspecified:
            break;
    }
    return {"unknown", std::string(name)};
}

JunitFormatter::JunitFormatter(OutputSink& sink, const FormatterSettings& settings)
    : sink_(sink), show_output_(settings.show_output), suite_name_(settings.junit_suite_name) {
    // The listing formatter writes to the same sink, but from a copy of the settings with colour
    // off, so no colour codes reach a JUnit listing.
    FormatterSettings plain = settings;
    plain.format = Format::pretty;
    plain.use_color = false;
    listing_ = std::make_unique<PrettyFormatter>(sink, plain);
}

void JunitFormatter::listing_started() {
    listing_->listing_started();
}

void JunitFormatter::test_listed(const TestEntry& entry, std::string_view kind_word) {
    listing_->test_listed(entry, kind_word);
}

void JunitFormatter::listing_finished(std::size_t tests, std::size_t benchmarks,
                                      std::size_t ignored) {
    listing_->listing_finished(tests, benchmarks, ignored);
}

void JunitFormatter::start_of_run(std::size_t, std::optional<std::uint64_t>) {
    // Only the declaration can go out now: the suite's start tag carries totals that are not known
    // until the run ends.
    write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    sink_.flush();
}

void JunitFormatter::test_started(const TestEntry&) {}

void JunitFormatter::long_running(const TestEntry&) {}

void JunitFormatter::test_finished(const CompletedTest& test, const RunTally&) {
    // Keeps a full copy, captured output included, because the test cases must follow the suite's
    // start tag. Memory use therefore grows with the output of the run.
    results_.push_back(test);
}

bool JunitFormatter::end_of_run(const RunTally& tally) {
    if (tally.unfinished.empty()) {
        write_document(tally, {}, {}, tally.total);
    } else {
        // An ended run: the tests it cut short read as a stopped run's do.
        std::vector<const TestEntry*> unfinished;
        for (const TallyEntry& test : tally.unfinished) {
            unfinished.push_back(test.entry);
        }
        run_interrupted(tally, unfinished, tally.unfinished_reason);
    }
    // Unfinished tests do not change the verdict; it rests on the failed count alone.
    return tally.failed == 0;
}

void JunitFormatter::run_interrupted(const RunTally& tally,
                                     const std::vector<const TestEntry*>& interrupted,
                                     std::string_view reason) {
    // Only what was reported and what was cut short: tests that never started are not named.
    const std::size_t reported = tally.passed + tally.failed + tally.ignored + tally.measured;
    // With 3 passed, 1 failed and 2 interrupted tests the suite says tests="6", even if the run
    // had selected more.
    write_document(tally, interrupted, reason, reported + interrupted.size());
}

// Shared by both ways a run can end. The caller passes `tests` because they count differently: the
// full total for a complete run, otherwise just the tests that have a result or were cut short.
// The size of `interrupted` becomes the suite's error count.
void JunitFormatter::write_document(const RunTally& tally,
                                    const std::vector<const TestEntry*>& interrupted,
                                    std::string_view reason, std::size_t tests) {
    // Taken out first so the list is left empty whatever happens while writing.
    const std::vector<CompletedTest> results = std::move(results_);
    results_.clear();
    write("<testsuites>");
    // Whether a name is set, not what it says, picks the shape. The fixed shape has no time on the
    // suite.
    if (!suite_name_) {
        write(
            fmt::format("<testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"{}\" "
                        "failures=\"{}\" tests=\"{}\" skipped=\"{}\" >",
                        interrupted.size(), tally.failed, tests, tally.ignored));
    } else {
        const std::string name = xml_attribute(*suite_name_);
        // The suite's time has at most three decimals, as the schema's time type asks.
        const double seconds = tally.run_duration
                                   ? std::round(duration_seconds(*tally.run_duration) * 1000) / 1000
                                   : 0;
        // A run of 1.23456 s gives time="1.235"; the format pads shorter values, so 2 s gives
        // "2.000". The name is already escaped and serves both attributes.
        write(fmt::format(
            "<testsuite name=\"{}\" package=\"{}\" id=\"0\" errors=\"{}\" failures=\"{}\" "
            "tests=\"{}\" skipped=\"{}\" time=\"{}\">",
            name, name, interrupted.size(), tally.failed, tests, tally.ignored,
            fmt::format("{:.3f}", seconds)));
    }
    for (const CompletedTest& test : results) {
        const JunitNames names = junit_names(*test.entry);
        const std::string start = testcase_start(names, time_text(test, suite_name_.has_value()));
        switch (test.outcome.kind) {
            case TestOutcome::Kind::ok:
                // Output of a passed test appears only on request, whereas the failure cases below
                // write theirs whatever `show_output_` says.
                if (test.captured.empty() || !show_output_) {
                    write(start + "/>");
                } else {
                    write(start + "><system-out>" + xml_cdata(test.captured) +
                          "</system-out></testcase>");
                }
                break;
            case TestOutcome::Kind::failed:
            case TestOutcome::Kind::failed_with_message: {
                // The dashboard form covers these two kinds only; the other outcomes are written
                // alike in both documents, apart from the time in `start`.
                if (suite_name_) {
                    write(dashboard_failure(test, start));
                    break;
                }
                std::string piece = start + ">";
                if (test.outcome.kind == TestOutcome::Kind::failed) {
                    piece += "<failure type=\"assert\"/>";
                } else {
                    piece += fmt::format("<failure message=\"{}\" type=\"assert\"/>",
                                         xml_attribute(test.outcome.message));
                }
                if (!test.captured.empty()) {
                    piece += "<system-out>" + xml_cdata(test.captured) + "</system-out>";
                }
                write(piece + "</testcase>");
                break;
            }
            case TestOutcome::Kind::time_limit_failure:
                // A test over its time limit is told apart by the failure type, and its captured
                // output is not written.
                write(start + "><failure type=\"timeout\"/></testcase>");
                break;
            case TestOutcome::Kind::bench:
                // Builds its own tag instead of using `start`, since the class gets a prefix and
                // the time comes from the samples: a sum of 2,500,000 ns gives "0.0025".
                write(
                    fmt::format("<testcase classname=\"benchmark::{}\" name=\"{}\" time=\"{}\" />",
                                xml_attribute(names.class_name), xml_attribute(names.name),
                                // Seconds, as every JUnit time is; the samples are nanoseconds.
                                json_float(test.outcome.samples.sum / 1e9)));
                break;
            case TestOutcome::Kind::ignored:
                // An ignored entry is only counted; a test that skipped itself ran, and says why.
                if (!test.entry->ignore && !test.outcome.message.empty()) {
                    write(fmt::format("{}><skipped message=\"{}\"/></testcase>", start,
                                      xml_attribute(test.outcome.message)));
                }
                break;
        }
    }
    // These tests have no result, so they come after the finished ones with a time of 0. The
    // reason "interrupted by SIGTERM" gives the message "interrupted by SIGTERM before it
    // finished".
    for (const TestEntry* entry : interrupted) {
        const JunitNames names = junit_names(*entry);
        write(testcase_start(names, "0") +
              fmt::format("><errors message=\"{}\" type=\"interrupted\"/></testcase>",
                          xml_attribute(fmt::format("{} before it finished", reason))));
    }
    // Closes what the start of this method opened. The newline after it is the only one the
    // formatter adds itself, so the declaration and the suite share a line.
    write("<system-out/><system-err/></testsuite></testsuites>");
    write("\n");
    sink_.flush();
}

}  // namespace runner
