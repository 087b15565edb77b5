// The help text: compared whole with the approved file, plus the layout rules it must keep.
#include "cli/help.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace runner {
namespace {

// Calls `help_text` with a program name and an `EnvNames` prefix and checks the string it returns.
// The fixture builds one text, splits it into lines and shares both with the tests. One test
// compares the whole text byte for byte with a file; the others find a row by its exact content
// and check it or the row after it, so a layout fault is reported by rule and not just as a large
// difference. Two tests also build texts with other names and prefixes, to show that neither is
// fixed in the output.
std::string read_file(const char* path) {
    // Binary mode keeps line endings as they are stored, so the comparison covers them too.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    // A file that cannot be opened yields no characters here, so the result is an empty string and
    // not an exception.
    content << in.rdbuf();
    return content.str();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // `getline` drops the newline and adds no extra element after a final one: "a\n\nb\n" gives
    // "a", "" and "b".
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Index of the first line equal to `line`, or the line count when there is none.
std::size_t find_line(const std::vector<std::string>& lines, const std::string& line) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == line) {
            return i;
        }
    }
    return lines.size();
}

class HelpTest : public ::testing::Test {
  protected:
    // Members are initialised in declaration order, so `text` has to stay above `lines`, which is
    // built from it.
    const std::string text = help_text("golden_live", EnvNames("GOLDEN_"));
    const std::vector<std::string> lines = lines_of(text);
    const std::string indent = std::string(24, ' ');
};

TEST_F(HelpTest, MatchesTheApprovedText) {
    const std::string expected = read_file(RUNNER_EXPECTED_HELP);
    // An unreadable file reads as empty; stopping here reports the path instead of a difference
    // against nothing.
    ASSERT_FALSE(expected.empty()) << "cannot read " << RUNNER_EXPECTED_HELP;
    EXPECT_EQ(text, expected);
}

TEST_F(HelpTest, UsageLineNamesTheProgram) {
    EXPECT_TRUE(text.starts_with("Usage: golden_live [OPTIONS] [FILTERS...]\n\nOptions:\n"));
    EXPECT_TRUE(
        help_text("...", EnvNames("X_")).starts_with("Usage: ... [OPTIONS] [FILTERS...]\n"));
}

TEST_F(HelpTest, LongStartMovesTheDescriptionToTheNextRow) {
    // Eight spaces, 17 characters of option and one space make 26 columns, past the 24 where
    // descriptions begin.
    const std::size_t at = find_line(lines, "        --include-ignored ");
    // This also catches a missing row: `at` is then the line count, and `at + 1` cannot be below
    // it.
    ASSERT_LT(at + 1, lines.size());
    EXPECT_EQ(lines[at + 1], indent + "Run ignored and not ignored tests");
}

TEST_F(HelpTest, StartOfExactlyTwentyFourColumnsKeepsTheDescriptionOnItsRow) {
    // Four spaces, 19 characters of option and one space make exactly 24 columns, so the
    // description still fits on this row.
    const std::size_t at = find_line(lines, "    -Z unstable-options Enable nightly-only flags:");
    ASSERT_LT(at + 1, lines.size());
    EXPECT_EQ(lines[at + 1], indent + "unstable-options = Allow use of experimental features");
}

TEST_F(HelpTest, DescriptionsWrapAtFiftyFourColumns) {
    // The description part of this row has 47 characters; a space and "printing" would make 56,
    // over the limit of 54.
    const std::size_t at =
        find_line(lines, "        --no-capture    don't capture stdout/stderr of each task, allow");
    ASSERT_LT(at + 1, lines.size());
    EXPECT_EQ(lines[at + 1], indent + "printing directly");
    EXPECT_NE(find_line(lines, "    -h, --help          Display this message"), lines.size());

    // Every option row stays within the description column plus the row width.
    const std::size_t notes = find_line(lines, "Test Attributes:");
    // If the heading is missing, `notes` is the line count and the loop covers the whole text.
    for (std::size_t i = 0; i < notes; ++i) {
        if (lines[i].starts_with("  ")) {
            EXPECT_LE(lines[i].size(), 24u + 54u) << lines[i];
        }
    }
}

TEST_F(HelpTest, HiddenAliasIsNotShown) {
    EXPECT_EQ(text.find("--nocapture"), std::string::npos);
}

TEST_F(HelpTest, TimeVariablesFollowThePrefix) {
    const std::string other = help_text("t", EnvNames("APP_"));
    EXPECT_NE(other.find("`APP_TIME_UNIT`,"), std::string::npos);
    EXPECT_NE(other.find("`APP_TIME_INTEGRATION` and"), std::string::npos);
    EXPECT_NE(other.find("`APP_TIME_DOC` environment"), std::string::npos);
    EXPECT_EQ(other.find("GOLDEN_"), std::string::npos);
}

TEST_F(HelpTest, NotesEndTheText) {
    EXPECT_NE(text.find("        --shuffle-seed SEED\n" + indent +
                        "Run tests in random order; seed the random number\n" + indent +
                        "generator with SEED\n\n\nThe FILTER string"),
              std::string::npos);
    // `back()` on an empty vector is undefined, so this has to stop the test first.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().substr(lines.back().find_first_not_of(' ')), "these tests.");
    // Splitting removed the newlines, so only the whole text can show that the last line ends with
    // one.
    EXPECT_TRUE(text.ends_with("these tests.\n"));
}

}  // namespace
}  // namespace runner
