// JUnit test cases per outcome and the class-name rule by test kind.
#include "report/junit_formatter.hpp"

#include <fmt/format.h>

#include "report/json_text.hpp"
#include "report/pretty_formatter.hpp"
#include "report/xml_text.hpp"

namespace runner {
namespace {

// The class name of a unit test declared at the top level of the program.
constexpr std::string_view kTopLevelClass = "root";

std::string_view trim(std::string_view text) {
    constexpr std::string_view kSpace = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(kSpace);
    return text.substr(first, last - first + 1);
}

std::string time_text(const CompletedTest& test) {
    return test.duration ? json_float(duration_seconds(*test.duration)) : "0";
}

std::string testcase_start(const JunitNames& names, const std::string& time) {
    return fmt::format("<testcase classname=\"{}\" name=\"{}\" time=\"{}\"",
                       xml_attribute(names.class_name), xml_attribute(names.name), time);
}

}  // namespace

JunitNames junit_names(const TestEntry& entry) {
    const std::string_view name = entry.name;
    switch (entry.kind) {
        case TestKind::integration:
            return {"integration", std::string(name)};
        case TestKind::unit: {
            const auto last = name.rfind("::");
            if (last == std::string_view::npos) {
                return {std::string(kTopLevelClass), std::string(name)};
            }
            return {std::string(name.substr(0, last)), std::string(name.substr(last + 2))};
        }
        case TestKind::doc_example: {
            constexpr std::string_view kSeparator = " - ";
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
    : sink_(sink), show_output_(settings.show_output) {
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
    write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    sink_.flush();
}

void JunitFormatter::test_started(const TestEntry&) {}

void JunitFormatter::long_running(const TestEntry&) {}

void JunitFormatter::test_finished(const CompletedTest& test, const RunTally&) {
    results_.push_back(test);
}

bool JunitFormatter::end_of_run(const RunTally& tally) {
    // Taken out first so the list is left empty whatever happens while writing.
    const std::vector<CompletedTest> results = std::move(results_);
    results_.clear();
    write("<testsuites>");
    write(
        fmt::format("<testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\" "
                    "failures=\"{}\" tests=\"{}\" skipped=\"{}\" >",
                    tally.failed, tally.total, tally.ignored));
    for (const CompletedTest& test : results) {
        const JunitNames names = junit_names(*test.entry);
        const std::string start = testcase_start(names, time_text(test));
        switch (test.outcome.kind) {
            case TestOutcome::Kind::ok:
                if (test.captured.empty() || !show_output_) {
                    write(start + "/>");
                } else {
                    write(start + "><system-out>" + xml_cdata(test.captured) +
                          "</system-out></testcase>");
                }
                break;
            case TestOutcome::Kind::failed:
            case TestOutcome::Kind::failed_with_message: {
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
                write(start + "><failure type=\"timeout\"/></testcase>");
                break;
            case TestOutcome::Kind::bench:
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
    write("<system-out/><system-err/></testsuite></testsuites>");
    write("\n");
    sink_.flush();
    return tally.failed == 0;
}

}  // namespace runner
