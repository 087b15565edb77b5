// Lays the option table out as help: starts padded to the description column, descriptions
// re-flowed into rows of bounded width.
#include "cli/help.hpp"

#include <cstddef>
#include <vector>

#include <fmt/format.h>

#include "cli/option_table.hpp"

namespace runner {

namespace {

// option_entry() pads the start of an entry to this column and indents every further row by the
// same amount.
constexpr std::size_t kDescriptionColumn = 24;
// Counts the description alone, so a full help line reaches 24 + 54 = 78 columns.
constexpr std::size_t kRowWidth = 54;

// Columns taken by UTF-8 text: one per character.
std::size_t columns(std::string_view text) {
    std::size_t count = 0;
    for (char c : text) {
        // UTF-8 continuation bytes have the form 10xxxxxx; skipping them counts each character
        // once. "é" is the bytes C3 A9: C3 counts, A9 does not, giving 1.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

// Spelled out because std::isspace depends on the locale and is undefined for negative char
// values, which bytes outside ASCII can be.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The lines are views into `text`, which must outlive them. Inner empty lines are kept, but a
// final newline adds none: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::vector<std::string_view> split_words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && is_space(line[pos])) {
            ++pos;
        }
        const std::size_t start = pos;
        while (pos < line.size() && !is_space(line[pos])) {
            ++pos;
        }
        // Trailing spaces bring the scan to the end with no word begun; without this test they
        // would add an empty one.
        if (pos > start) {
            words.push_back(line.substr(start, pos - start));
        }
    }
    return words;
}

// Each stored line is re-flowed on its own, so the breaks written into a description survive;
// blank lines leave no row.
std::vector<std::string> reflow(std::string_view description) {
    // Rows own their text because option_entry() passes a temporary description that is gone once
    // the call's statement ends.
    std::vector<std::string> rows;
    for (std::string_view line : split_lines(description)) {
        std::string row;
        std::size_t row_columns = 0;  // kept as the row grows: counting anew is quadratic
        for (std::string_view word : split_words(line)) {
            const std::size_t word_columns = columns(word);
            // The 1 is the joining space. After 50 columns a word of 3 still fits (54), while one
            // of 4 (55) opens a new row. Testing for an empty row first lets a word wider than the
            // limit stand alone, without a blank row ahead of it.
            if (!row.empty() && row_columns + 1 + word_columns > kRowWidth) {
                rows.push_back(std::move(row));
                // A moved-from string has an unspecified value, so it is emptied explicitly before
                // the next word is added.
                row.clear();
                row_columns = 0;
            }
            if (!row.empty()) {
                row += ' ';
                ++row_columns;
            }
            row += word;
            row_columns += word_columns;
        }
        if (!row.empty()) {
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

std::string expand_description(std::string_view help, const EnvNames& names) {
    std::string text(help);
    // Replaced before the text is re-flowed, so the real variable names count towards the row
    // width. Only the first occurrence is replaced.
    const std::size_t at = text.find(kTimeVariablesPlaceholder);
    if (at != std::string::npos) {
        text.replace(at, kTimeVariablesPlaceholder.size(),
                     fmt::format("`{}`, `{}` and `{}`", names.time_unit, names.time_integration,
                                 names.time_doc));
    }
    return text;
}

// `    -h, --help ` and `        --list ` both take 15 columns, so 9 spaces follow.
// `--test-threads n_threads` reaches 32, so its description begins on the next line.
std::string option_entry(const OptionRow& opt, bool any_letter, const EnvNames& names) {
    std::string row = "    ";
    if (opt.letter != '\0') {
        row += '-';
        row += opt.letter;
        row += opt.long_name.empty() ? " " : ", ";
    } else if (any_letter) {
        // Stands in for the four columns of "-h, ", so long names line up whether or not a row has
        // a letter.
        row += "    ";
    }
    if (!opt.long_name.empty()) {
        row += "--";
        row += opt.long_name;
        row += ' ';
    }
    if (opt.takes_value()) {
        row += opt.hint;
    }
    const std::string separator = "\n" + std::string(kDescriptionColumn, ' ');
    const std::size_t width = columns(row);
    // A start of exactly 24 columns also moves its description to the next line, as no space would
    // be left between them. The `Z` entry, at 23, just fits.
    if (width < kDescriptionColumn) {
        row.append(kDescriptionColumn - width, ' ');
    } else {
        row += separator;
    }
    const std::vector<std::string> rows = reflow(expand_description(opt.help, names));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The first row needs no separator: the padding or line break above has already brought it
        // to the description column.
        if (i > 0) {
            row += separator;
        }
        row += rows[i];
    }
    return row;
}

// Added to the help as it stands, without reflow(), which would collapse the indentation of the
// attribute list. Line breaks and alignment here must therefore be set by hand.
constexpr std::string_view kNotes =
    "The FILTER string is tested against the name of all tests, and only those\n"
    "tests whose names contain the filter are run. Multiple filter strings may\n"
    "be passed, which will run all tests matching any of the filters.\n"
    "\n"
    "By default, all tests are run in parallel. This can be altered with the\n"
    "--test-threads flag when running tests (set it to 1).\n"
    "\n"
    "By default, the tests are run in alphabetical order. Use --shuffle to run\n"
    "the tests in random order. Pass the generated \"shuffle seed\" to\n"
    "--shuffle-seed to run the tests in the same order again. Note that\n"
    "--shuffle and --shuffle-seed do not affect whether the tests are run in\n"
    "parallel.\n"
    "\n"
    "All tests have their standard output and standard error captured by default.\n"
    "This can be overridden with the --no-capture flag to a value other than \"0\".\n"
    "Logging is not captured by default.\n"
    "\n"
    "Test Attributes:\n"
    "\n"
    "    body             - An entry with a `body` is a test: a function taking no\n"
    "                       arguments, run as a test.\n"
    "    bench            - An entry with a `bench` instead is a benchmark: a\n"
    "                       function taking one argument, a Bencher&, run as a\n"
    "                       benchmark.\n"
    "    expected_failure - Makes the test pass only if its code fails, by a failed\n"
    "                       assertion or an explicit failure. With a message set,\n"
    "                       the failure text must also contain that message.\n"
    "    ignore           - Leaves the test out of normal runs. --include-ignored\n"
    "                       runs it along with the rest, and --ignored runs only\n"
    "                       these tests.\n";

}  // namespace

std::string help_text(std::string_view program_name, const EnvNames& names) {
    bool any_letter = false;
    for (const OptionRow& opt : option_table()) {
        // Hidden rows do not count, so a letter on a row that is not shown cannot indent the
        // others.
        any_letter = any_letter || (opt.shown && opt.letter != '\0');
    }
    std::string text = fmt::format("Usage: {} [OPTIONS] [FILTERS...]\n\nOptions:\n", program_name);
    for (const OptionRow& opt : option_table()) {
        if (opt.shown) {
            text += option_entry(opt, any_letter, names);
            text += '\n';
        }
    }
    // The last entry has already ended its line, so these two breaks leave two blank lines before
    // the notes.
    text += "\n\n";
    text += kNotes;
    return text;
}

}  // namespace runner
