// Pieces shared by the pretty and terse console reports.
#include "report/console_pieces.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "runner/text.hpp"

namespace runner {
namespace {

// Empty when the entry has no mode to show.
std::string_view mode_text(const TestEntry& entry) {
    // The order sets which mode wins: an ignored entry shows none even if it expects a failure,
    // and an expected failure hides the two compile modes.
    if (entry.ignore) {
        return {};
    }
    if (entry.expected_failure.mode != ExpectedFailure::Mode::none) {
        return "should panic";
    }
    if (entry.compile_fail) {
        return "compile fail";
    }
    if (entry.no_run) {
        return "compile";
    }
    return {};
}

}  // namespace

void ConsoleWriter::plain(std::string_view piece) {
    sink_.write(piece);
    if (flush_each_piece_) {
        sink_.flush();
    }
}

void ConsoleWriter::colored(std::string_view piece, Color color) {
    // Decided once per piece, so that a colour that was set is also reset.
    const bool show = use_color_ && sink_.supports_color();
    if (show) {
        sink_.set_color(color);
    }
    sink_.write(piece);
    if (show) {
        // Reset before the flush, so that the terminal is not left coloured while the next piece
        // is awaited.
        sink_.reset();
    }
    if (flush_each_piece_) {
        sink_.flush();
    }
}

namespace {

// Removed lines red, added green, and their changed parts in the bright forms of the same.
Color style_color(TextStyle style) {
    switch (style) {
        case TextStyle::removed:
            return kRed;
        case TextStyle::added:
            return kGreen;
        case TextStyle::removed_change:
            return kRed + 8;
        case TextStyle::added_change:
            return kGreen + 8;
        case TextStyle::highlight:
            break;
    }
    return kYellow;
}

}  // namespace

void ConsoleWriter::captured(std::string_view bytes, const std::vector<StyleSpan>& styles) {
    if (styles.empty() || !use_color_ || !sink_.supports_color()) {
        plain(to_text_lossy(bytes));
        return;
    }
    std::size_t at = 0;
    for (const StyleSpan& span : styles) {
        if (span.begin < at || span.end > bytes.size() || span.end <= span.begin) {
            continue;  // not of these bytes: shown plain
        }
        if (span.begin > at) {
            plain(to_text_lossy(bytes.substr(at, span.begin - at)));
        }
        colored(to_text_lossy(bytes.substr(span.begin, span.end - span.begin)),
                style_color(span.style));
        at = span.end;
    }
    if (at < bytes.size()) {
        plain(to_text_lossy(bytes.substr(at)));
    }
}

std::string run_header(std::size_t count, std::optional<std::uint64_t> seed) {
    std::string header = fmt::format("\nrunning {} {}", count, count == 1 ? "test" : "tests");
    if (seed) {
        header += fmt::format(" (shuffle seed: {})", *seed);
    }
    header += "\n";
    return header;
}

std::string listing_line(const TestEntry& entry, std::string_view kind_word) {
    return fmt::format("{}: {}\n", entry.name, kind_word);
}

std::string test_name_piece(const TestEntry& entry, std::size_t name_width) {
    // Written once or twice per test: one allocation of the exact size, no format to parse.
    constexpr std::string_view kTest = "test ";
    constexpr std::string_view kModeSeparator = " - ";
    constexpr std::string_view kEllipsis = " ... ";
    const std::size_t padding =
        entry.is_benchmark() && entry.name.size() < name_width ? name_width - entry.name.size() : 0;
    const std::string_view mode = mode_text(entry);
    std::string piece;
    piece.reserve(kTest.size() + entry.name.size() + padding +
                  (mode.empty() ? 0 : kModeSeparator.size() + mode.size()) + kEllipsis.size());
    piece.append(kTest).append(entry.name).append(padding, ' ');
    if (!mode.empty()) {
        piece.append(kModeSeparator).append(mode);
    }
    piece.append(kEllipsis);
    return piece;
}

std::string long_running_line(const TestEntry& entry) {
    return fmt::format("test {} has been running for over 60 seconds\n", entry.name);
}

void write_result_section(ConsoleWriter& out, std::string_view title,
                          const std::vector<TallyEntry>& entries) {
    const std::string header = fmt::format("\n{}:\n", title);
    out.plain(header);
    const bool any_output = std::any_of(entries.begin(), entries.end(),
                                        [](const TallyEntry& e) { return !e.captured.empty(); });
    if (any_output) {
        out.plain("\n");
        for (const TallyEntry& e : entries) {
            if (e.captured.empty()) {
                continue;
            }
            out.plain(fmt::format("---- {} stdout ----\n", e.entry->name));
            out.captured(e.captured, e.styles);
            out.plain("\n");
        }
    }
    out.plain(header);
    std::vector<std::string_view> names;
    names.reserve(entries.size());
    for (const TallyEntry& e : entries) {
        names.push_back(e.entry->name);
    }
    // string_view compares through char_traits<char>, which orders bytes as unsigned values.
    std::sort(names.begin(), names.end());
    for (const std::string_view name : names) {
        out.plain(fmt::format("    {}\n", name));
    }
}

void write_summary(ConsoleWriter& out, const RunTally& tally) {
    out.plain("\ntest result: ");
    if (tally.failed == 0) {
        out.colored("ok", kGreen);
    } else {
        out.colored("FAILED", kRed);
    }
    std::string rest =
        fmt::format(". {} passed; {} failed; {} ignored; {} measured; {} filtered out",
                    tally.passed, tally.failed, tally.ignored, tally.measured, tally.filtered_out);
    // Left out when the tally has no duration.
    if (tally.run_duration) {
        rest += fmt::format("; finished in {}", format_run_duration(*tally.run_duration));
    }
    rest += "\n\n";
    out.plain(rest);
}

// Works in whole hundredths: 1005.5 becomes 100550, split into 1005 and 50. The groups are
// collected from the right as 5 and 1, then written in reverse as "1", ",005" and ".50", giving
// "1,005.50".
std::string group_thousands(double value) {
    // Rounding to hundredths first keeps a carry such as 1999.999 -> 2,000.00 in the groups.
    if (!std::isfinite(value) || value < 0 || value >= 1e15) {
        // Negative, non-finite and huge values are printed ungrouped. Below 1e15 the product with
        // 100 stays under 1e17, which fits the 64-bit result of llround.
        return fmt::format("{:.2f}", value);
    }
    const auto cents = static_cast<std::uint64_t>(std::llround(value * 100.0));
    std::uint64_t whole = cents / 100;
    const std::uint64_t fraction = cents % 100;
    std::vector<std::uint64_t> groups;
    // Runs at least once, so that 0 still yields a group and groups.back() is valid.
    do {
        groups.push_back(whole % 1000);
        whole /= 1000;
    } while (whole > 0);
    // The leading group bare, the later ones zero-filled to three digits.
    std::string out = fmt::format("{}", groups.back());
    for (auto it = groups.rbegin() + 1; it != groups.rend(); ++it) {
        out += fmt::format(",{:03}", *it);
    }
    out += fmt::format(".{:02}", fraction);
    return out;
}

std::string bench_samples_text(const BenchSamples& samples) {
    // The figure in brackets is the full spread from slowest to fastest sample, not half of it:
    // samples from 90 to 110 show 20.00.
    std::string text = fmt::format("{:>14} ns/iter (+/- {})", group_thousands(samples.median),
                                   group_thousands(samples.max - samples.min));
    // Zero means there is no throughput to show.
    if (samples.mb_per_second != 0) {
        text += fmt::format(" = {} MB/s", samples.mb_per_second);
    }
    return text;
}

}  // namespace runner
