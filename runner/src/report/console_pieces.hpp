// What the pretty and terse reports share: piece-by-piece writing with optional colour, the test
// name piece, the result sections, the summary line and the benchmark samples text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/report.hpp"
#include "runner/test_entry.hpp"
#include "runner/text_style.hpp"
#include "term/output_sink.hpp"

namespace runner {

// Writes each piece with one write and, for a terminal, flushes after it, so that a partial line
// such as a test name waiting for its result is visible at once. Errors of the sink propagate.
class ConsoleWriter {
  public:
    ConsoleWriter(OutputSink& sink, bool use_color, bool flush_each_piece = true)
        : sink_(sink), use_color_(use_color), flush_each_piece_(flush_each_piece) {}

    void plain(std::string_view piece);
    // The colour is set and reset only when colour is wanted and the sink can show it.
    void colored(std::string_view piece, Color color);
    // A test's captured output as text (invalid UTF-8 replaced), its styled parts in their
    // colours under the same rule.
    void captured(std::string_view bytes, const std::vector<StyleSpan>& styles);

  private:
    OutputSink& sink_;
    bool use_color_;
    bool flush_each_piece_;
};

// The run header both console formats share: "\nrunning 3 tests (shuffle seed: 7)\n".
std::string run_header(std::size_t count, std::optional<std::uint64_t> seed);

// "{name}: {kind}\n", the listing line of both console formats.
std::string listing_line(const TestEntry& entry, std::string_view kind_word);

// "test {name} ... " or "test {name} - {mode} ... "; benchmark names are padded to `name_width`.
std::string test_name_piece(const TestEntry& entry, std::size_t name_width);

// "test {name} has been running for over 60 seconds\n".
std::string long_running_line(const TestEntry& entry);

// "{title}:" header, the non-empty captured outputs as "---- {name} stdout ----" blocks, the
// header again and the sorted names.
void write_result_section(ConsoleWriter& out, std::string_view title,
                          const std::vector<TallyEntry>& entries);

// "\ntest result: ok. 1 passed; ... filtered out; finished in 0.05s\n\n".
void write_summary(ConsoleWriter& out, const RunTally& tally);

// 1234567.891 -> "1,234,567.89", 12.5 -> "12.50", 1000 -> "1,000.00".
std::string group_thousands(double value);

// "{median} ns/iter (+/- {spread})" with digit grouping, plus " = {n} MB/s" when measured.
std::string bench_samples_text(const BenchSamples& samples);

}  // namespace runner
