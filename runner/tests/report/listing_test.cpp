// Listing: the formatter calls, the run log lines and the counts handed to listing_finished.
#include "report/listing.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace runner {
namespace {

// Records the listing calls as text; the run operations are never expected.
class RecordingFormatter : public Formatter {
  public:
    std::vector<std::string> calls;
    // When set, test_listed throws before it records anything, so the entry that failed leaves no
    // trace in calls.
    bool fail_on_listed = false;

    void listing_started() override { calls.push_back("started"); }
    void test_listed(const TestEntry& entry, std::string_view kind_word) override {
        if (fail_on_listed) {
            throw std::system_error(std::make_error_code(std::errc::broken_pipe));
        }
        calls.push_back(std::string(entry.name) + ": " + std::string(kind_word));
    }
    void listing_finished(std::size_t tests, std::size_t benchmarks, std::size_t ignored) override {
        calls.push_back("finished " + std::to_string(tests) + " " + std::to_string(benchmarks) +
                        " " + std::to_string(ignored));
    }
    void start_of_run(std::size_t, std::optional<std::uint64_t>) override { unexpected(); }
    void test_started(const TestEntry&) override { unexpected(); }
    void long_running(const TestEntry&) override { unexpected(); }
    void test_finished(const CompletedTest&, const RunTally&) override { unexpected(); }
    bool end_of_run(const RunTally&) override {
        unexpected();
        return false;
    }

  private:
    // A stray run operation is recorded rather than thrown, so it shows up in the comparison of
    // the whole calls vector, at the place where it happened.
    void unexpected() { calls.push_back("unexpected run operation"); }
};

TestEntry test(std::string_view name, bool ignore = false) {
    TestEntry e;
    e.name = name;
    e.ignore = ignore;
    e.body = [] { return 0; };
    return e;
}

TestEntry benchmark(std::string_view name) {
    TestEntry e;
    e.name = name;
    e.bench = [](Bencher&) {};
    return e;
}

class ListingTest : public ::testing::Test {
  protected:
    // remove does nothing for a file that does not exist, so a test that opens no log needs no
    // special case.
    void TearDown() override { std::filesystem::remove(log_path); }

    // Binary mode hands over the line feeds as they were written, so a carriage return added on
    // Windows would show in the comparison.
    std::string read_log() const {
        std::ifstream in(log_path, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }

    // The test's own name in the path keeps the tests of this fixture off one another's log.
    const std::filesystem::path log_path =
        std::filesystem::temp_directory_path() /
        ("runner_listing_test_" +
         std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log");
    RecordingFormatter formatter;
};

TEST_F(ListingTest, ListsEachEntryWithItsKindAndCounts) {
    // Three tests and one benchmark; c_ignored counts among the tests and again as ignored, which
    // gives "finished 3 1 1".
    const std::vector<TestEntry> selection = {test("a_test"), benchmark("b_bench"),
                                              test("c_ignored", true), test("d_test")};
    {
        // The inner block destroys the log before read_log opens the file, so it is read once its
        // writer is gone.
        RunLog log(log_path, "--logfile");
        list_tests(selection, formatter, &log);
    }
    EXPECT_EQ(formatter.calls,
              (std::vector<std::string>{"started", "a_test: test", "b_bench: benchmark",
                                        "c_ignored: test", "d_test: test", "finished 3 1 1"}));
    // The log puts the kind before the name, the reverse of the formatter's text, and does not
    // mark the ignored test.
    EXPECT_EQ(read_log(), "test a_test\nbenchmark b_bench\ntest c_ignored\ntest d_test\n");
}

TEST_F(ListingTest, EmptySelectionStillStartsAndFinishes) {
    // A null log pointer is allowed and means that the listing goes to the formatter alone.
    list_tests({}, formatter, nullptr);
    EXPECT_EQ(formatter.calls, (std::vector<std::string>{"started", "finished 0 0 0"}));
}

TEST_F(ListingTest, FormatterFailureEndsTheListingAfterTheLogLine) {
    formatter.fail_on_listed = true;
    {
        RunLog log(log_path, "--logfile");
        // The log line of "a" is written before the formatter is called, so it survives the throw;
        // the exception then skips "b" and listing_finished.
        EXPECT_THROW(list_tests({test("a"), test("b")}, formatter, &log), std::system_error);
    }
    EXPECT_EQ(formatter.calls, (std::vector<std::string>{"started"}));
    EXPECT_EQ(read_log(), "test a\n");
}

}  // namespace
}  // namespace runner
