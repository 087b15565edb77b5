// The runner's options, declared once: the parser and the help layout both read this table.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace runner {

enum class OptionId {
    include_ignored,
    ignored,
    force_run_in_process,
    exclude_should_panic,
    test,
    bench,
    list,
    fail_fast,
    help,
    logfile,
    no_capture,
    test_threads,
    skip,
    quiet,
    exact,
    color,
    format,
    show_output,
    unstable,  // -Z
    report_time,
    ensure_time,
    shuffle,
    shuffle_seed,
    nocapture,  // hidden alias of --no-capture, counted as an option of its own
};

inline constexpr std::size_t kOptionCount = static_cast<std::size_t>(OptionId::nocapture) + 1;

enum class ArgKind { flag, value, repeatable };

// Stands in a help text for the names of the three time-threshold variables, which depend on the
// program's variable prefix.
inline constexpr std::string_view kTimeVariablesPlaceholder = "{time_variables}";

// One row of the option table; a row names only what differs from a plain, stable, listed flag.
struct OptionRow {
    OptionId id;
    char letter = '\0';               // '\0' when the option has no one-letter name
    std::string_view long_name = {};  // empty when the option has only a letter
    std::string_view hint = {};       // value hint, for value and repeatable options
    ArgKind kind = ArgKind::flag;
    bool unstable = false;       // refused unless unstable options are permitted
    bool shown = true;           // listed in the help text
    std::string_view help = {};  // description lines separated by '\n'

    bool takes_value() const { return kind != ArgKind::flag; }
    // The name used in messages: the long name, else the letter.
    std::string_view display_name() const {
        return long_name.empty() ? std::string_view(&letter, 1) : long_name;
    }
};

// In help order; the hidden alias comes last. Every option has exactly one row.
std::span<const OptionRow> option_table();

}  // namespace runner
