// The pretty and terse console reports, compared with approved files, and their piece-by-piece
// writing discipline.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "report/formatter_factory.hpp"
#include "report/report.hpp"
#include "report_test_support.hpp"

namespace runner {
namespace {

using namespace testing;
using Kind = TestOutcome::Kind;
using std::chrono::milliseconds;

// The first failure report of a run carries the backtrace note.
const std::string kFailureReport =
    testing::kFailureReport +
    "note: run with `GOLDEN_BACKTRACE=1` environment variable to display a backtrace\n";

// The fields below are the knobs of a report. A test sets them before it calls run, and may change
// them between two runs of one scenario to compare the results.
class ConsoleReport : public testing::ReportTest {
  protected:
    // Builds fresh settings from the fields on every call, so nothing carries over from an earlier
    // formatter. The text returned has colour changes spelled out as marks such as [[red]], which
    // lets approved files and searches check colours as well as bytes.
    std::string run(Format format, const Scenario& scenario, bool show_output = false) {
        FormatterSettings settings;
        settings.format = format;
        settings.use_color = use_color_;
        settings.time_limits = time_limits_;
        settings.name_width = name_width_;
        return run_formatter(settings, scenario, show_output).text();
    }

    bool use_color_ = false;
    std::size_t name_width_ = 0;
    // Empty unless a test sets it; TimeLimits{} turns the time report on with the default limits.
    std::optional<TimeLimits> time_limits_;
};

// The tests finish in the order gamma, alpha, beta, so a report that sorted its result lines would
// differ from the approved file. Only alpha printed something, and without show_output that text
// must stay out.
TEST_F(ConsoleReport, PrettyAllPass) {
    Scenario s;
    s.parallel = true;
    s.filtered_out = 2;
    s.tests = {completed(entry("gamma_passes"), Kind::ok),
               completed(entry("alpha_passes"), Kind::ok, "printed but not shown\n"),
               completed(entry("beta_passes"), Kind::ok)};
    expect_approved("pretty_all_pass.txt", run(Format::pretty, s));
    EXPECT_TRUE(success_);
}

TEST_F(ConsoleReport, PrettyOneFailureInColor) {
    use_color_ = true;
    Scenario s;
    s.parallel = true;
    s.tests = {completed(entry("alpha_passes"), Kind::ok),
               completed(entry("beta_fails"), Kind::failed, kFailureReport),
               completed(entry("gamma_passes"), Kind::ok)};
    expect_approved("pretty_one_failure.txt", run(Format::pretty, s));
    EXPECT_FALSE(success_);
}

// The styled parts of a captured output (a diff in a failure's details) are coloured where the
// report's own colours are, and in the other formats and without colour the bytes are the same.
TEST_F(ConsoleReport, StyledPartsOfTheOutputInColourOnlyWhereColoursAre) {
    // The style ranges are byte offsets with an exclusive end. In "x\n-a\n+b\n" the range 2 to 4
    // is "-a", 5 to 6 is "+" and 6 to 7 is "b"; the line feeds at 4 and 7 belong to no range.
    CompletedTest failing = completed(entry("beta_fails"), Kind::failed, "x\n-a\n+b\n");
    failing.captured_styles = {
        {2, 4, TextStyle::removed}, {5, 6, TextStyle::added}, {6, 7, TextStyle::added_change}};
    Scenario s;
    s.tests = {failing};
    for (const Format format : {Format::pretty, Format::terse}) {
        use_color_ = true;
        const std::string coloured = run(format, s);
        // Each range is closed by its own reset, so the two neighbours "+" and "b" do not run
        // together, and the line feeds stay outside the colours.
        EXPECT_NE(coloured.find("x\n[[red]]-a[[reset]]\n[[green]]+[[reset]][[10]]b"
                                "[[reset]]\n"),
                  std::string::npos)
            << coloured;
        use_color_ = false;
        const std::string plain = run(format, s);
        EXPECT_NE(plain.find("x\n-a\n+b\n"), std::string::npos) << plain;
    }
    // In the raw string \n is a backslash and an n, the JSON escape of a line feed, so this also
    // checks that no colour bytes slip into the JSON string.
    EXPECT_NE(run_plain_format(Format::json, s, false).find(R"("stdout": "x\n-a\n+b\n")"),
              std::string::npos);
}

// Puts the different kinds of result into one report, so that the approved file also fixes the
// order of the blocks after the result lines. The width of 12 is more than the 10 characters of
// bench_copy and less than the 16 of expected_to_fail.
TEST_F(ConsoleReport, PrettyEveryOutcome) {
    use_color_ = true;
    name_width_ = 12;
    // This reference is used again after further emplace_back calls, so entries_ has to be a
    // container that keeps its elements in place as it grows.
    TestEntry& ignored = entries_.emplace_back(make_entry("ignored_with_reason"));
    ignored.ignore = true;
    ignored.ignore_message = "needs a network";
    TestEntry& bench = entries_.emplace_back(make_entry("bench_copy"));
    bench.bench = [](Bencher&) {};
    TestEntry& should_fail = entries_.emplace_back(make_entry("expected_to_fail"));
    should_fail.expected_failure.mode = ExpectedFailure::Mode::expected;
    // This result has both captured output and a message of its own, so the report has to place
    // the two together.
    CompletedTest with_message = completed(should_fail, Kind::failed_with_message, "out\n");
    with_message.outcome.message = "test did not panic as expected at tests\\x.cpp:3:4";
    CompletedTest measured = completed(bench, Kind::bench);
    measured.outcome.samples = {1234567.891, 1000, 1012.5, 5000000, 0};
    Scenario s;
    s.parallel = true;
    s.tests = {completed(entry("zeta_fails"), Kind::failed, kFailureReport),
               with_message,
               completed(ignored, Kind::ignored),
               completed(entry("ignored_plain"), Kind::ignored),
               measured,
               completed(entry("slow_one"), Kind::time_limit_failure, "slow output\n"),
               completed(entry("alpha_fails"), Kind::failed)};
    expect_approved("pretty_every_outcome.txt", run(Format::pretty, s));
    EXPECT_FALSE(success_);
}

// Covers the three shapes of passing output: text that ends in a line feed, no text, and text
// without a final line feed, after which the report must still begin its next piece properly.
TEST_F(ConsoleReport, PrettyShowOutput) {
    Scenario s;
    s.parallel = true;
    s.tests = {completed(entry("beta_passes"), Kind::ok, "beta says hi\n"),
               completed(entry("alpha_passes"), Kind::ok),
               completed(entry("gamma_passes"), Kind::ok, "no line feed at the end")};
    expect_approved("pretty_show_output.txt", run(Format::pretty, s, true));
}

// show_output is on but no test printed anything, which is a different path from show_output being
// off.
TEST_F(ConsoleReport, PrettyShowOutputWithoutAnyOutputHasNoBlocks) {
    Scenario s;
    s.parallel = true;
    s.tests = {completed(entry("beta_passes"), Kind::ok),
               completed(entry("alpha_passes"), Kind::ok)};
    expect_approved("pretty_show_output_empty.txt", run(Format::pretty, s, true));
}

// parallel is left unset here, unlike in the cases above, so the name is written at the start of a
// test and the result is added to the same line later. The seed puts the shuffle note in the
// header as well.
TEST_F(ConsoleReport, PrettySerialWritesTheNameWhenTheTestStarts) {
    use_color_ = true;
    Scenario s;
    s.seed = 7;
    s.tests = {completed(entry("alpha_passes"), Kind::ok),
               completed(entry("beta_fails"), Kind::failed, kFailureReport)};
    expect_approved("pretty_serial.txt", run(Format::pretty, s));
}

// Calls the formatter directly, because a complete run would not show what had reached the sink
// between the start of a test and its result.
TEST_F(ConsoleReport, PrettyNamePieceIsFlushedAtTestStartedWithOneWorker) {
    const TestEntry& e = entry("golden_list_empty");
    for (const bool several : {false, true}) {
        RecordingSink sink;
        FormatterSettings settings;
        settings.several_workers = several;
        auto formatter = make_formatter(sink, settings);
        formatter->test_started(e);
        if (several) {
            // With several workers other tests may finish in the meantime, and their lines would
            // land behind an open name, so nothing is written until the result is known.
            EXPECT_EQ(sink.bytes(), "");
        } else {
            // The piece has no line feed: the result is to follow on the same line.
            EXPECT_EQ(sink.bytes(), "test golden_list_empty ... ");
            ASSERT_FALSE(sink.ops().empty());
            // Without this flush the name of a test that hangs could stay in a buffer, and the
            // console would not show which test is running.
            EXPECT_EQ(sink.ops().back(), RecordingSink::Op::flush);
        }
    }
}

// The names say which grade each duration should get. The same kind of test appears with several
// durations, and 70 ms is graded for a unit test while 300 ms is still fast for an integration
// test, so the limits depend on the kind. The last test passes no duration.
TEST_F(ConsoleReport, PrettyReportTimeColors) {
    use_color_ = true;
    time_limits_ = TimeLimits{};
    Scenario s;
    s.parallel = true;
    s.tests = {completed(entry("fast_integration"), Kind::ok, "", milliseconds(300)),
               completed(entry("warn_integration"), Kind::ok, "", milliseconds(700)),
               completed(entry("critical_integration"), Kind::ok, "", milliseconds(1000)),
               completed(entry("warn_unit", TestKind::unit), Kind::ok, "", milliseconds(70)),
               completed(entry("quiet_unspecified", TestKind::unspecified), Kind::ok, "",
                         milliseconds(59'999)),
               completed(entry("red_unspecified", TestKind::unspecified), Kind::failed, "",
                         milliseconds(120'000)),
               completed(entry("no_duration"), Kind::ok)};
    expect_approved("pretty_report_time_colors.txt", run(Format::pretty, s));
    // The limits stay set for the second run, so the times are still reported and only their
    // colours go.
    use_color_ = false;
    expect_approved("pretty_report_time_plain.txt", run(Format::pretty, s));
}

// One formatter writes three headers in a row: only a count of 1 takes the singular, 0 takes the
// plural, and the seed note appears only when a seed is given. Each header begins with an empty
// line of its own.
TEST_F(ConsoleReport, HeaderNounAndSeed) {
    RecordingSink sink;
    auto formatter = make_formatter(sink, FormatterSettings{});
    formatter->start_of_run(1, std::nullopt);
    formatter->start_of_run(0, std::nullopt);
    formatter->start_of_run(14, 99);
    EXPECT_EQ(sink.bytes(),
              "\nrunning 1 test\n\nrunning 0 tests\n\nrunning 14 tests (shuffle seed: 99)\n");
}

// The line is asked for without a test_started before it, so it has to carry the test's name
// itself and end with a line feed.
TEST_F(ConsoleReport, LongRunningLineIsTheSameInBothFormats) {
    const TestEntry& e = entry("hangs");
    for (const Format format : {Format::pretty, Format::terse}) {
        RecordingSink sink;
        FormatterSettings settings;
        settings.format = format;
        settings.several_workers = true;
        auto formatter = make_formatter(sink, settings);
        formatter->long_running(e);
        EXPECT_EQ(sink.bytes(), "test hangs has been running for over 60 seconds\n");
    }
}

TEST_F(ConsoleReport, Terse200Passing) {
    // A deque leaves its strings in place as it grows, so a name that an entry merely refers to
    // stays valid. In a vector, growth would move the strings, and short ones keep their
    // characters inside the object.
    std::deque<std::string> names;
    Scenario s;
    s.parallel = true;
    for (int i = 0; i < 200; ++i) {
        names.push_back("t" + std::to_string(1000 + i));
        s.tests.push_back(completed(entry(names.back()), Kind::ok));
    }
    const std::string text = run(Format::terse, s);
    expect_approved("terse_200.txt", text);
    // 200 results make two full rows of 87 and a rest of 26. A full row ends with the number of
    // results so far, 87 and then 174, while the last, partial row ends without one.
    const std::string dots87(87, '.');
    EXPECT_NE(text.find("\n" + dots87 + " 87/200\n" + dots87 + " 174/200\n" + std::string(26, '.') +
                        "\ntest result: ok."),
              std::string::npos);
}

TEST_F(ConsoleReport, TerseOkOkFailedOk) {
    use_color_ = true;
    Scenario s;
    s.parallel = true;
    s.tests = {completed(entry("a_ok"), Kind::ok), completed(entry("b_ok"), Kind::ok),
               completed(entry("beta_fails"), Kind::failed, kFailureReport),
               completed(entry("d_ok"), Kind::ok)};
    expect_approved("terse_ok_ok_failed_ok.txt", run(Format::terse, s));
    use_color_ = false;
    const std::string plain = run(Format::terse, s);
    // A failure cuts the row short: the two dots before it are closed with their count, 2/4, the
    // failed test gets a line of its own, and the dot of the fourth test starts a new row. That
    // row is partial, so it has no count.
    EXPECT_NE(plain.find("\nrunning 4 tests\n.. 2/4\nbeta_fails --- FAILED\n.\nfailures:\n"),
              std::string::npos);
}

// Mixes results that are a single character with those that need a line of their own, so the
// approved file shows how the row is broken and resumed. With show_output on, the output of the
// passing a_ok belongs in the report too.
TEST_F(ConsoleReport, TerseEveryOutcome) {
    use_color_ = true;
    name_width_ = 12;
    TestEntry& bench = entries_.emplace_back(make_entry("bench_copy"));
    bench.bench = [](Bencher&) {};
    CompletedTest measured = completed(bench, Kind::bench);
    measured.outcome.samples = {12.5, 10, 20, 100, 42};
    Scenario s;
    s.parallel = true;
    s.tests = {completed(entry("a_ok"), Kind::ok, "shown with show-output\n"),
               completed(entry("b_ignored"), Kind::ignored), measured,
               completed(entry("slow_one"), Kind::time_limit_failure, "slow output\n"),
               completed(entry("c_ok"), Kind::ok)};
    expect_approved("terse_every_outcome.txt", run(Format::terse, s, true));
    EXPECT_FALSE(success_);
}

// parallel stays unset, as the name can go out ahead of the result only when one test runs at a
// time. The passing test before it leaves an open row of dots that the benchmark's line has to
// deal with.
TEST_F(ConsoleReport, TerseSerialBenchmarkWritesItsNameAtStart) {
    TestEntry& bench = entries_.emplace_back(make_entry("bench_copy"));
    bench.bench = [](Bencher&) {};
    name_width_ = 14;
    CompletedTest measured = completed(bench, Kind::bench);
    measured.outcome.samples = {1000, 10, 20, 100, 0};
    Scenario s;
    s.tests = {completed(entry("a_ok"), Kind::ok), measured};
    expect_approved("terse_serial_bench.txt", run(Format::terse, s));
}

// The ignored test has to be the only one of the run; with more tests this case would no longer
// check what its name says.
TEST_F(ConsoleReport, TerseSingleIgnoredTestShowsItsReason) {
    TestEntry& ignored = entries_.emplace_back(make_entry("needs_network"));
    ignored.ignore = true;
    ignored.ignore_message = "no network here";
    Scenario s;
    s.tests = {completed(ignored, Kind::ignored)};
    expect_approved("terse_single_ignored.txt", run(Format::terse, s));
}

TEST_F(ConsoleReport, ModesInTheNamePiece) {
    TestEntry& expected = entries_.emplace_back(make_entry("expected"));
    expected.expected_failure.mode = ExpectedFailure::Mode::expected_with_message;
    TestEntry& compile_fail = entries_.emplace_back(make_entry("compile_fail"));
    compile_fail.compile_fail = true;
    TestEntry& no_run = entries_.emplace_back(make_entry("no_run"));
    no_run.no_run = true;
    // Both ignored and compile_fail, so the approved file settles how the two appear together.
    TestEntry& ignored = entries_.emplace_back(make_entry("ignored"));
    ignored.ignore = true;
    ignored.compile_fail = true;
    Scenario s;
    // The list holds reference wrappers, so e is the element of entries_ itself. A list of plain
    // TestEntry values would copy them, and the copies would be gone after the loop while s still
    // holds their results.
    for (const TestEntry& e :
         {std::cref(expected), std::cref(compile_fail), std::cref(no_run), std::cref(ignored)}) {
        s.tests.push_back(completed(e, e.ignore ? Kind::ignored : Kind::ok));
    }
    expect_approved("pretty_modes.txt", run(Format::pretty, s));
}

// Every piece is one write followed by a flush; a coloured piece sets and resets around its write.
TEST_F(ConsoleReport, EveryPieceIsFlushedAndColorIsResetBeforeTheFlush) {
    // Checks the order of the sink's operations, not the bytes. A plain piece is write, flush; a
    // coloured one is set_color, write, reset, flush. Both formats are driven with one and with
    // several workers, since these take different paths through the formatter.
    use_color_ = true;
    time_limits_ = TimeLimits{};
    for (const Format format : {Format::pretty, Format::terse}) {
        for (const bool parallel : {false, true}) {
            // The sink says that it can show colours; otherwise use_color would have no effect and
            // the colour cases below would not be reached.
            RecordingSink sink(true);
            FormatterSettings settings;
            settings.format = format;
            settings.use_color = true;
            settings.several_workers = parallel;
            settings.time_limits = time_limits_;
            auto formatter = make_formatter(sink, settings);
            Scenario s;
            s.parallel = parallel;
            s.tests = {completed(entry("ok_one"), Kind::ok, "", milliseconds(2000)),
                       completed(entry("bad_one"), Kind::failed, "x\n", milliseconds(1)),
                       completed(entry("skip_one"), Kind::ignored)};
            testing::drive(*formatter, s, true);
            using Op = RecordingSink::Op;
            const auto& ops = sink.ops();
            // Stops here on an empty list, for which back() would be undefined.
            ASSERT_FALSE(ops.empty());
            EXPECT_EQ(ops.back(), Op::flush);
            // Compares each operation with its successor, so the last one has none to compare
            // with; it was checked just above.
            for (std::size_t i = 0; i + 1 < ops.size(); ++i) {
                const Op next = ops[i + 1];
                switch (ops[i]) {
                    case Op::set_color:
                        // A colour set without a write straight after it would apply to nothing,
                        // or to a later piece.
                        EXPECT_EQ(next, Op::write) << i;
                        break;
                    case Op::write:
                        // A flush follows a plain write and a reset follows a coloured one; a
                        // second write would mean that one piece was sent in two parts.
                        EXPECT_TRUE(next == Op::flush || next == Op::reset) << i;
                        break;
                    case Op::reset:
                        // With the reset ahead of the flush, the console is back to its normal
                        // colour whenever the bytes of a piece become visible.
                        EXPECT_EQ(next, Op::flush) << i;
                        break;
                    case Op::flush:
                        // Two flushes in a row would mean a flush with nothing written since the
                        // last.
                        EXPECT_NE(next, Op::flush) << i;
                        break;
                }
            }
        }
    }
}

// Notes where each report event ends in the sink's operations, passing the events on.
class EventBoundaries final : public Formatter {
  public:
    // Keeps references only, so the formatter and the sink must outlive this object.
    EventBoundaries(Formatter& formatter, const RecordingSink& sink)
        : formatter_(formatter), sink_(sink) {}
    // Each value is the sink's operation count after one event: the exclusive end of that event's
    // operations and the start of the next event's.
    const std::vector<std::size_t>& ends() const { return ends_; }

    void listing_started() override {
        formatter_.listing_started();
        note();
    }
    void test_listed(const TestEntry& e, std::string_view word) override {
        formatter_.test_listed(e, word);
        note();
    }
    void listing_finished(std::size_t t, std::size_t b, std::size_t i) override {
        formatter_.listing_finished(t, b, i);
        note();
    }
    void start_of_run(std::size_t count, std::optional<std::uint64_t> seed) override {
        formatter_.start_of_run(count, seed);
        note();
    }
    void test_started(const TestEntry& e) override {
        formatter_.test_started(e);
        note();
    }
    void long_running(const TestEntry& e) override {
        formatter_.long_running(e);
        note();
    }
    void test_finished(const CompletedTest& test, const RunTally& tally) override {
        formatter_.test_finished(test, tally);
        note();
    }
    bool end_of_run(const RunTally& tally) override {
        // The verdict is held back until the boundary is noted, so that the operations of the
        // final report count as part of this event.
        const bool success = formatter_.end_of_run(tally);
        note();
        return success;
    }

  private:
    void note() { ends_.push_back(sink_.operations()); }
    Formatter& formatter_;
    const RecordingSink& sink_;
    std::vector<std::size_t> ends_;
};

// Outside a terminal the same bytes and colours reach the sink, flushed once at the end of each
// event rather than after each piece: nothing of an event waits unwritten once it is over.
TEST_F(ConsoleReport, OutsideATerminalEachEventIsFlushedOnceAtItsEnd) {
    // Drives one scenario twice with the same settings, flushing each piece and then each event.
    // The first run is the yardstick for bytes and colours; the recorded boundaries of the second
    // show where its flushes fall.
    time_limits_ = TimeLimits{};
    for (const Format format : {Format::pretty, Format::terse}) {
        for (const bool parallel : {false, true}) {
            Scenario s;
            s.parallel = parallel;
            s.tests = {completed(entry("ok_one"), Kind::ok, "", milliseconds(2000)),
                       completed(entry("bad_one"), Kind::failed, "x\n", milliseconds(1)),
                       completed(entry("skip_one"), Kind::ignored)};
            FormatterSettings settings;
            settings.format = format;
            settings.use_color = true;
            settings.several_workers = parallel;
            settings.time_limits = time_limits_;
            RecordingSink each_piece(true);
            // The temporary formatter lives until the end of this full expression, so it is there
            // for the whole drive.
            drive(*make_formatter(each_piece, settings), s, true);

            settings.flush_each_piece = false;
            RecordingSink per_event(true);
            auto formatter = make_formatter(per_event, settings);
            EventBoundaries events(*formatter, per_event);
            drive(events, s, true);
            // The two runs differ in their flushes, so this comparison covers only the bytes and
            // the colour marks.
            EXPECT_EQ(per_event.text(), each_piece.text());
            using Op = RecordingSink::Op;
            const auto& ops = per_event.ops();
            // Walks the events as windows from start up to, but not including, end. With ends 3
            // and 7, the first event has operations 0 to 2 and the second 3 to 6.
            std::size_t start = 0;
            for (const std::size_t end : events.ends()) {
                // Each event must add at least one operation, so one with nothing to write still
                // has to flush. It also keeps end - 1 inside this event's own window.
                ASSERT_GT(end, start);
                EXPECT_EQ(ops[end - 1], Op::flush) << end;
                EXPECT_EQ(std::count(ops.begin() + static_cast<std::ptrdiff_t>(start),
                                     ops.begin() + static_cast<std::ptrdiff_t>(end), Op::flush),
                          1)
                    << end;
                start = end;
            }
            // No operation may follow the last event.
            EXPECT_EQ(start, ops.size());
        }
    }
}

// Goes through all four pairs of flag and sink. Only true with true gives the [[green]] mark,
// while the bytes without marks are the same in all four.
TEST_F(ConsoleReport, ColorNeedsBothTheFlagAndASinkThatShowsIt) {
    const TestEntry& e = entry("a_ok");
    for (const bool flag : {false, true}) {
        for (const bool capable : {false, true}) {
            RecordingSink sink(capable);
            FormatterSettings settings;
            settings.use_color = flag;
            settings.several_workers = true;
            auto formatter = make_formatter(sink, settings);
            RunTally tally;
            formatter->test_finished(completed(e, Kind::ok), tally);
            const bool marked = sink.text().find("[[green]]") != std::string::npos;
            EXPECT_EQ(marked, flag && capable);
            EXPECT_EQ(sink.bytes(), "test a_ok ... ok\n");
        }
    }
}

TEST_F(ConsoleReport, Listings) {
    Scenario none;
    std::deque<TestEntry> listed;
    listed.push_back(make_entry("fork_no_context_exits_1"));
    listed.push_back(make_entry("golden_list_empty"));
    // The junit listing is compared with the pretty file, so a change to the pretty listing
    // changes both. Colour is on and the sink can show it, so any colour mark in a listing would
    // break the comparison.
    for (const Format format : {Format::pretty, Format::terse, Format::junit}) {
        RecordingSink sink(true);
        FormatterSettings settings;
        settings.format = format;
        settings.use_color = true;
        auto formatter = make_formatter(sink, settings);
        formatter->listing_started();
        for (const TestEntry& e : listed) {
            formatter->test_listed(e, "test");
        }
        formatter->listing_finished(listed.size(), 0, 0);
        const char* file = format == Format::terse ? "listing_terse.txt" : "listing_pretty.txt";
        expect_approved(file, sink.text());
    }
    // The summary follows from the counts alone, as no entry is listed here. With 0 and 0 it has
    // no empty line before it, with 1 and 1 it has one, and each noun takes its own singular or
    // plural.
    RecordingSink sink;
    auto formatter = make_formatter(sink, FormatterSettings{});
    formatter->listing_started();
    formatter->listing_finished(0, 0, 0);
    formatter->listing_finished(1, 1, 0);
    EXPECT_EQ(sink.bytes(), "0 tests, 0 benchmarks\n\n1 test, 1 benchmark\n");
}

}  // namespace
}  // namespace runner
