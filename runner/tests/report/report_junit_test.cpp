// The JUnit document: approved files, schema validation with xmllint when it is installed, and
// captured output read back exactly from the CDATA sections.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "platform/temp_dir.hpp"
#include "report/formatter_factory.hpp"
#include "report/report.hpp"
#include "report_test_support.hpp"

namespace runner {
namespace {

using namespace testing;
using Kind = TestOutcome::Kind;
using std::chrono::milliseconds;

namespace fs = std::filesystem;

// xmllint is a program of POSIX systems, out of reach of a Windows build of these tests. There the
// approved files, which the POSIX build validates, hold the documents' bytes.
#ifdef _WIN32
constexpr bool kXmllintReachable = false;
#else
constexpr bool kXmllintReachable = true;
#endif

bool have_xmllint() {
    return kXmllintReachable && std::system("xmllint --version >/dev/null 2>&1") == 0;
}

// A scratch directory removed at the end of the test.
struct ScratchDir : platform::TempDir {
    ScratchDir() : platform::TempDir(platform::TempDir::create("runner_report_junit_")) {}
};

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Runs xmllint's schema validation over the document.
void expect_valid_junit(const std::string& document) {
    if (!kXmllintReachable) {
        return;
    }
    if (!have_xmllint()) {
        GTEST_SKIP() << "xmllint is not installed";
    }
    ScratchDir dir;
    const fs::path file = dir.path() / "report.xml";
    write_file(file, document);
    const std::string command = "xmllint --noout --schema '" + std::string(RUNNER_JUNIT_XSD) +
                                "' '" + file.string() + "' >'" + (dir.path() / "log").string() +
                                "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << read_file(dir.path() / "log") << document;
}

// The text content of the system-out of the test case `name`, as an XML parser reads it.
std::string system_out_by_xmllint(const std::string& document, const std::string& name) {
    ScratchDir dir;
    const fs::path file = dir.path() / "report.xml";
    write_file(file, document);
    const fs::path out = dir.path() / "out";
    const std::string command = "xmllint --xpath 'string(//testcase[@name=\"" + name +
                                "\"]/system-out)' '" + file.string() + "' >'" + out.string() +
                                "' 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::string text = read_file(out);
    // xmllint ends the printed string with a line feed of its own.
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

// Reads back a CDATA text made of sections and "&#xA;" references, by hand.
std::string decode_cdata_text(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        if (text.starts_with("&#xA;")) {
            out += '\n';
            text.remove_prefix(5);
        } else if (text.starts_with("<![CDATA[")) {
            text.remove_prefix(9);
            const auto end = text.find("]]>");
            if (end == std::string_view::npos) {
                ADD_FAILURE() << "unterminated CDATA section";
                return out;
            }
            out.append(text.substr(0, end));
            text.remove_prefix(end + 3);
        } else {
            ADD_FAILURE() << "unexpected text: " << text;
            return out;
        }
    }
    return out;
}

class JunitReport : public testing::ReportTest {
  protected:
    std::string run(const Scenario& scenario, bool show_output = false) {
        std::string doc = run_plain_format(Format::junit, scenario, show_output);
        // One line: the only line feed is the last byte.
        EXPECT_EQ(doc.find('\n'), doc.size() - 1);
        return doc;
    }
};

TEST_F(JunitReport, AllPass) {
    Scenario s;
    s.parallel = true;
    s.tests = {completed(entry("alpha_passes"), Kind::ok, "not shown\n"),
               completed(entry("beta_passes"), Kind::ok)};
    const std::string doc = run(s);
    expect_approved("junit_all_pass.txt", doc);
    EXPECT_TRUE(success_);
    expect_valid_junit(doc);
}

TEST_F(JunitReport, Empty) {
    Scenario s;
    s.filtered_out = 14;
    const std::string doc = run(s);
    expect_approved("junit_empty.txt", doc);
    expect_valid_junit(doc);
}

TEST_F(JunitReport, FailureWithMultilineOutput) {
    const std::string output =
        "\nthread 'beta_fails' (4242) panicked at tests\\golden_live.cpp:80:5:\n"
        "assertion `left == right` failed\n  left: 1\n right: 0\n";
    Scenario s;
    s.tests = {completed(entry("alpha_passes"), Kind::ok),
               completed(entry("beta_fails"), Kind::failed, output)};
    const std::string doc = run(s);
    expect_approved("junit_failure_multiline.txt", doc);
    EXPECT_FALSE(success_);
    expect_valid_junit(doc);
    const auto start = doc.find("<system-out><![CDATA[");
    ASSERT_NE(start, std::string::npos);
    const auto end = doc.find("</system-out>", start);
    EXPECT_EQ(decode_cdata_text(std::string_view(doc).substr(start + 12, end - start - 12)),
              output);
}

TEST_F(JunitReport, EveryOutcome) {
    TestEntry& ignored = entries_.emplace_back(make_entry("ignored_one"));
    ignored.ignore = true;
    TestEntry& bench = entries_.emplace_back(make_entry("bench_copy"));
    bench.bench = [](Bencher&) {};
    CompletedTest measured = completed(bench, Kind::bench);
    measured.outcome.samples = {1234.5, 1000, 1012.25, 5000000, 0};
    CompletedTest with_message =
        completed(entry("expected_to_fail"), Kind::failed_with_message, "out\n", milliseconds(5));
    with_message.outcome.message =
        "panic did not contain expected string\n      panic message: "
        "\"a <b> & \\\"c\\\"\"";
    Scenario s;
    s.tests = {completed(entry("quick"), Kind::ok, "shown <?pi?> ]]> here\n", milliseconds(250)),
               completed(entry("shuffle::tests::same_seed", TestKind::unit), Kind::ok),
               completed(entry("src/lib.cpp - parse (line 3)", TestKind::doc_example), Kind::ok),
               completed(entry("anything", TestKind::unspecified), Kind::failed),
               with_message,
               completed(ignored, Kind::ignored),
               measured,
               completed(entry("slow_one"), Kind::time_limit_failure, "never written\n",
                         milliseconds(1250))};
    const std::string doc = run(s, true);
    expect_approved("junit_every_outcome.txt", doc);
    expect_valid_junit(doc);
    EXPECT_EQ(doc.find("never written"), std::string::npos);
}

// Stopped by a signal, the document is completed at once: what finished as it ended, what was
// running as an error of its own; it stays one valid line. Selected tests that never started are
// not in it, neither as test cases nor in the count.
TEST_F(JunitReport, AStoppedRunNamesFinishedAndInterruptedTests) {
    for (const std::size_t selected : {std::size_t{4}, std::size_t{7}}) {
        SCOPED_TRACE(selected);
        RecordingSink sink;
        FormatterSettings settings;
        settings.format = Format::junit;
        const auto formatter = make_formatter(sink, settings);
        RunTally tally;
        tally.total = selected;
        formatter->start_of_run(selected, std::nullopt);
        for (const CompletedTest& test : {completed(entry("alpha_passes"), Kind::ok),
                                          completed(entry("beta_fails"), Kind::failed, "out\n")}) {
            formatter->test_finished(test, tally);
            tally.record(test);
        }
        const std::vector<const TestEntry*> running = {&entry("gamma_runs"), &entry("delta_runs")};
        formatter->run_interrupted(tally, running, "interrupted by SIGTERM");
        const std::string doc = sink.bytes();
        EXPECT_EQ(
            doc,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><testsuites><testsuite name=\"test\" "
            "package=\"test\" id=\"0\" errors=\"2\" failures=\"1\" tests=\"4\" skipped=\"0\" >"
            "<testcase classname=\"integration\" name=\"alpha_passes\" time=\"0\"/>"
            "<testcase classname=\"integration\" name=\"beta_fails\" time=\"0\"><failure "
            "type=\"assert\"/><system-out><![CDATA[out]]>&#xA;<![CDATA[]]></system-out></testcase>"
            "<testcase classname=\"integration\" name=\"gamma_runs\" time=\"0\"><errors "
            "message=\"interrupted by SIGTERM before it finished\" type=\"interrupted\"/>"
            "</testcase><testcase classname=\"integration\" name=\"delta_runs\" time=\"0\">"
            "<errors message=\"interrupted by SIGTERM before it finished\" "
            "type=\"interrupted\"/></testcase><system-out/><system-err/></testsuite>"
            "</testsuites>\n");
        expect_valid_junit(doc);
    }
}

// The document for dashboards, every outcome in it: still valid, with real times, the failure's
// first line as its message and its report as its text, the test's own output apart, where it
// failed on the test case, and the program's name.
TEST_F(JunitReport, TheDashboardDocumentOfEveryOutcomeIsValid) {
    TestEntry& ignored = entries_.emplace_back(make_entry("ignored_one"));
    ignored.ignore = true;
    const std::string report =
        "\nthread 'beta_fails' (7) panicked at tests\\golden_live.cpp:80:5:\n"
        "exit code mismatch for list_empty\n  left: 1\n right: 0\n";
    CompletedTest failed = completed(entry("beta_fails"), Kind::failed, "out\n" + report);
    failed.failure_message = "exit code mismatch for list_empty\n  left: 1\n right: 0";
    failed.failure_report = report;
    failed.failure_file = "tests/golden_live.cpp";
    failed.failure_line = 80;
    failed.elapsed = milliseconds(1250);
    CompletedTest passed = completed(entry("alpha <passes>"), Kind::ok);
    passed.elapsed = Duration(4'500'000);
    // Failed without a report of its own (a thread it started failed): its declaration's place.
    CompletedTest thread_failed = completed(entry("gamma_thread"), Kind::failed);
    thread_failed.failure_message = "a thread that the test started failed";
    Scenario s;
    s.tests = {passed, failed,
               completed(entry("slow_one"), Kind::time_limit_failure, {}, milliseconds(1250)),
               completed(ignored, Kind::ignored), thread_failed};
    FormatterSettings settings;
    settings.format = Format::junit;
    settings.junit_suite_name = "golden_live";
    const std::string doc = run_formatter(settings, s, false).bytes();
    expect_valid_junit(doc);
    for (const std::string_view piece :
         {"<testsuite name=\"golden_live\" package=\"golden_live\" id=\"0\" errors=\"0\" "
          "failures=\"3\" tests=\"5\" skipped=\"1\" time=\"0.051\"><testcase ",
          "name=\"alpha &lt;passes>\" time=\"0.0045\"/>",
          "name=\"beta_fails\" time=\"1.25\" file=\"tests/golden_live.cpp\" line=\"80\"><failure "
          "message=\"exit code mismatch for list_empty\" type=\"assert\"><![CDATA[]]>&#xA;"
          "<![CDATA[thread 'beta_fails' (7) panicked at tests\\golden_live.cpp:80:5:]]>&#xA;"
          "<![CDATA[exit code mismatch for list_empty]]>&#xA;<![CDATA[  left: 1]]>&#xA;"
          "<![CDATA[ right: 0]]>&#xA;<![CDATA[]]></failure><system-out><![CDATA[out]]>&#xA;"
          "<![CDATA[]]></system-out></testcase>",
          "name=\"gamma_thread\" time=\"0\" file=\"tests/golden_live.cpp\" line=\"75\"><failure "
          "message=\"a thread that the test started failed\" type=\"assert\"/></testcase>"}) {
        EXPECT_NE(doc.find(piece), std::string::npos) << piece << "\nin\n" << doc;
    }
    EXPECT_EQ(doc.find("<properties>"), std::string::npos) << doc;
}

// Whatever a test prints comes back byte for byte from the document, read by an XML parser
// (xmllint, where it can run) and by hand, as long as it is text XML can carry (carriage returns
// are normalised by every XML parser).
TEST_F(JunitReport, CapturedOutputRoundTripsThroughAnXmlParser) {
    if (kXmllintReachable && !have_xmllint()) {
        GTEST_SKIP() << "xmllint is not installed";
    }
    const std::string outputs[] = {"a\n",
                                   "\n",
                                   "plain",
                                   "]]>",
                                   "<?xml version=\"1.0\"?>\n",
                                   "]]]]>>\n\n<?<?",
                                   "x<![CDATA[y]]>z\n",
                                   "tabs\tand caf\xC3\xA9\n",
                                   "<![CDATA[]]>",
                                   "&amp; &#xA; <b>\n"};
    for (const std::string& output : outputs) {
        entries_.clear();
        Scenario s;
        s.tests = {completed(entry("fails"), Kind::failed, output)};
        const std::string doc = run(s);
        if (kXmllintReachable) {
            EXPECT_EQ(system_out_by_xmllint(doc, "fails"), output) << doc;
        }
        const auto start = doc.find("<system-out>") + 12;
        const auto end = doc.find("</system-out>", start);
        EXPECT_EQ(decode_cdata_text(std::string_view(doc).substr(start, end - start)), output);
    }
}

TEST_F(JunitReport, ControlCharactersDoNotBreakTheDocument) {
    Scenario s;
    s.tests = {completed(entry("colours"), Kind::failed, "\x1b[31mred\x1b[0m\n\x01")};
    const std::string doc = run(s);
    expect_valid_junit(doc);
    if (have_xmllint()) {
        EXPECT_EQ(system_out_by_xmllint(doc, "colours"),
                  "\xEF\xBF\xBD[31mred\xEF\xBF\xBD[0m\n\xEF\xBF\xBD");
    }
}

TEST_F(JunitReport, EndOfRunEmptiesTheStoredResults) {
    RecordingSink sink;
    FormatterSettings settings;
    settings.format = Format::junit;
    auto formatter = make_formatter(sink, settings);
    RunTally tally;
    formatter->test_finished(completed(entry("once"), Kind::ok), tally);
    formatter->end_of_run(tally);
    const std::string first = sink.bytes();
    formatter->end_of_run(tally);
    const std::string second = sink.bytes().substr(first.size());
    EXPECT_NE(first.find("name=\"once\""), std::string::npos);
    EXPECT_EQ(second.find("name=\"once\""), std::string::npos);
}

}  // namespace
}  // namespace runner
