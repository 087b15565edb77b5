// The JSON event stream and listing, compared with approved files; every line must parse.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "report/formatter_factory.hpp"
#include "report/report.hpp"
#include "report_test_support.hpp"

namespace runner {
namespace {

using namespace testing;
using Kind = TestOutcome::Kind;
using std::chrono::milliseconds;

using testing::kFailureReport;

// Each line parses on its own, is an object, and the stream ends with a line feed.
std::vector<nlohmann::json> parse_lines(const std::string& text) {
    std::vector<nlohmann::json> lines;
    // Checked on the whole text because getline returns the last line in the same way with or
    // without its line feed. Empty text passes and gives no lines.
    EXPECT_TRUE(text.empty() || text.back() == '\n');
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // The spaces inside the braces are part of the approved form, though JSON itself does not
        // need them.
        EXPECT_EQ(line.substr(0, 2), "{ ");
        EXPECT_EQ(line.substr(line.size() - 2), " }");
        // With exceptions off, a malformed line comes back as a discarded value, so the check
        // below can print it and the loop goes on to the next line.
        nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
        EXPECT_FALSE(parsed.is_discarded()) << line;
        lines.push_back(std::move(parsed));
    }
    return lines;
}

class JsonReport : public testing::ReportTest {
  protected:
    // Also parses the text into lines_, replacing those of the previous run, so a test can look at
    // fields after the comparison with the approved file.
    std::string run(const Scenario& scenario, bool show_output = false) {
        std::string text = run_plain_format(Format::json, scenario, show_output);
        lines_ = parse_lines(text);
        return text;
    }

    std::vector<nlohmann::json> lines_;
};

TEST_F(JsonReport, RunAllPass) {
    Scenario s;
    s.parallel = true;
    s.tests = {completed(entry("alpha_passes"), Kind::ok, "not shown without show-output\n"),
               completed(entry("beta_passes"), Kind::ok)};
    expect_approved("json_run.txt", run(s));
    EXPECT_TRUE(success_);
    // Two tests give six lines: one for the start of the run, two for each test and one for its
    // end.
    ASSERT_EQ(lines_.size(), 6u);
    EXPECT_EQ(lines_.back()["event"], "ok");
    EXPECT_EQ(lines_.back()["exec_time"], 0.0514);
}

TEST_F(JsonReport, FailureCarriesItsOutput) {
    Scenario s;
    s.tests = {completed(entry("alpha_passes"), Kind::ok),
               completed(entry("beta_fails"), Kind::failed, kFailureReport)};
    expect_approved("json_failure.txt", run(s));
    EXPECT_FALSE(success_);
    ASSERT_EQ(lines_.size(), 6u);
    EXPECT_EQ(lines_[4]["stdout"], kFailureReport);
    EXPECT_EQ(lines_.back()["event"], "failed");
}

TEST_F(JsonReport, ShowOutputAddsStdoutToPassingTests) {
    Scenario s;
    // The quotes, line feed, tab and control character all have to be escaped in a JSON string;
    // the parsed value must equal the original text again.
    s.tests = {completed(entry("alpha_passes"), Kind::ok, "hello \"world\"\n\t\x01"),
               completed(entry("beta_passes"), Kind::ok)};
    expect_approved("json_show_output.txt", run(s, true));
    EXPECT_EQ(lines_[2]["stdout"], "hello \"world\"\n\t\x01");
}

TEST_F(JsonReport, EveryOutcomeWithDurationsAndSeed) {
    TestEntry& ignored = entries_.emplace_back(make_entry("ignored_with_reason"));
    ignored.ignore = true;
    ignored.ignore_message = "needs a \"network\"";
    TestEntry& bench = entries_.emplace_back(make_entry("bench_copy"));
    bench.bench = [](Bencher&) {};
    CompletedTest measured = completed(bench, Kind::bench);
    measured.outcome.samples = {1234.5, 1000, 1012.25, 5000000, 0};
    CompletedTest fast = completed(bench, Kind::bench);
    fast.outcome.samples = {2, 1, 3, 10, 300};
    CompletedTest with_message =
        completed(entry("expected_to_fail"), Kind::failed_with_message, "", milliseconds(5));
    with_message.outcome.message = "test did not panic as expected at tests\\x.cpp:3:4";
    Scenario s;
    // The largest 64-bit unsigned value: it would not survive a signed integer or a double on its
    // way to the output.
    s.seed = 18446744073709551615u;
    s.tests = {completed(entry("quick"), Kind::ok, "", std::chrono::microseconds(5100)),
               completed(entry("two_seconds"), Kind::ok, "", milliseconds(2000)),
               with_message,
               completed(ignored, Kind::ignored),
               completed(entry("ignored_plain"), Kind::ignored),
               measured,
               fast,
               completed(entry("slow_one"), Kind::time_limit_failure, "slow output\n",
                         milliseconds(1250))};
    RecordingSink sink;
    FormatterSettings settings;
    settings.format = Format::json;
    auto formatter = make_formatter(sink, settings);
    // Written to a sink of its own and put in front of the run's text for the approved file.
    // lines_ holds only the run's lines, so its front is still the line with the seed.
    formatter->long_running(entry("hangs"));
    const std::string text = sink.bytes() + run(s);
    expect_approved("json_every_outcome.txt", text);
    EXPECT_EQ(lines_.front()["shuffle_seed"], 18446744073709551615u);
}

TEST_F(JsonReport, Listing) {
    TestEntry& ignored = entries_.emplace_back(make_entry("ignored_with_reason"));
    ignored.ignore = true;
    ignored.ignore_message = "needs a network";
    RecordingSink sink;
    FormatterSettings settings;
    settings.format = Format::json;
    auto formatter = make_formatter(sink, settings);
    formatter->listing_started();
    formatter->test_listed(entry("fork_no_context_exits_1"), "test");
    formatter->test_listed(entry("golden_list_empty"), "test");
    formatter->test_listed(ignored, "test");
    // The word comes from the caller: this entry has no bench function, yet it is listed as a
    // benchmark.
    formatter->test_listed(entry("bench_copy"), "benchmark");
    formatter->listing_finished(3, 1, 1);
    expect_approved("json_listing.txt", sink.bytes());
    const auto lines = parse_lines(sink.bytes());
    // One line for the start, four for the entries and one for the end.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1]["source_path"], "tests\\golden_live.cpp");
    // An entry without a reason still has the key, with an empty string.
    EXPECT_EQ(lines[1]["ignore_message"], "");
    // The total is 3 tests plus 1 benchmark; the ignored test is already one of the three and is
    // not added again.
    EXPECT_EQ(lines[5]["total"], 4);
}

}  // namespace
}  // namespace runner
