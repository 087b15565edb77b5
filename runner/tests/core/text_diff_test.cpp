// The diff that failure details show: hunks and their ranges as GNU diff writes them, what the
// eye cannot see made visible, and the bounds that keep a flood readable.
#include "runner/text_diff.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/assert.hpp"
#include "runner/failure_details.hpp"

namespace runner {
namespace {

TEST(VisibleLine, SpellsOutWhatCannotBeSeen) {
    EXPECT_EQ(visible_line("plain text, caf\xC3\xA9 \xE2\x9C\x93"),
              "plain text, caf\xC3\xA9 \xE2\x9C\x93");
    EXPECT_EQ(visible_line("a\rb\tc"), "a\\rb\\tc");
    EXPECT_EQ(visible_line(std::string("\0\x1b[1m\x7f", 6)), "\\0\\x1b[1m\\x7f");
    EXPECT_EQ(visible_line("\xff\xc3 ok \xc2\x85"), "\\xff\\xc3 ok \\xc2\\x85");
    EXPECT_EQ(visible_line("C:\\dir"), "C:\\\\dir");
}

TEST(VisibleText, LinesCutAndAMissingLineFeed) {
    EXPECT_EQ(visible_text("", "| ", 10), "| (nothing)\n");
    EXPECT_EQ(visible_text("a\nb\n", "| ", 10), "| a\n| b\n");
    EXPECT_EQ(visible_text("a\r\nb", "| ", 10), "| a\\r\n| b\n| \\ no line feed at the end\n");
    EXPECT_EQ(visible_text("abcdefghij", "", 4), "abcd\n[... 6 more bytes not shown, 10 in all]\n");
    // Never cut inside a character: its first bytes would read as invalid.
    EXPECT_EQ(visible_text("ab\xE2\x9C\x93z", "", 4),
              "ab\n[... 4 more bytes not shown, 6 in all]\n");
}

struct DiffCase {
    const char* label;
    std::string before;
    std::string after;
    std::string hunks;  // the diff after its two label lines
};

TEST(UnifiedDiff, HunksAsGnuDiffWritesThem) {
    const std::string ten = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n";
    const std::vector<DiffCase> cases = {
        {"one line added to nothing", "", "extra\n", "@@ -0,0 +1,1 @@\n+extra\n"},
        {"one line added at the end", ten, ten + "11\n", "@@ -8,3 +8,4 @@\n 8\n 9\n 10\n+11\n"},
        {"a changed line in the middle", ten, "1\n2\n3\n4\nfive\n6\n7\n8\n9\n10\n",
         "@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+five\n 6\n 7\n 8\n"},
        {"two changes far apart are two hunks", ten + ten, "x\n" + ten.substr(2) + ten + "y\n",
         "@@ -1,4 +1,4 @@\n-1\n+x\n 2\n 3\n 4\n@@ -18,3 +18,4 @@\n 8\n 9\n 10\n+y\n"},
        {"a missing final line feed differs", "a\nb\n", "a\nb",
         "@@ -1,2 +1,2 @@\n a\n-b\n+b\n\\ no line feed at the end\n"},
        {"carriage returns are shown", "a\n", "a\r\n", "@@ -1,1 +1,1 @@\n-a\n+a\\r\n"},
        {"everything removed", "a\nb\n", "", "@@ -1,2 +0,0 @@\n-a\n-b\n"},
    };
    for (const DiffCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(unified_diff(c.before, c.after, {"golden", "tool"}),
                  "--- golden\n+++ tool\n" + c.hunks);
    }
    EXPECT_EQ(unified_diff("same\n", "same\n", {"golden", "tool"}), "");
}

TEST(UnifiedDiff, AFloodIsComparedAndShownWithinBounds) {
    std::string flood;
    for (int i = 0; i < 50000; ++i) {
        flood += "line " + std::to_string(i) + "\n";
    }
    const std::string diff = unified_diff("", flood + std::string(100000, 'x'), {"a", "b"});
    EXPECT_NE(diff.find("(only the first 2000 lines of each side are compared)\n"),
              std::string::npos);
    EXPECT_NE(diff.find("[... 1600 more lines of the diff not shown]\n"), std::string::npos);
    EXPECT_LT(diff.size(), 10000U);
    const std::string long_line = unified_diff("", std::string(100000, 'y') + "\n", {"a", "b"});
    EXPECT_NE(long_line.find(" [... 99488 more bytes of this line]\n"), std::string::npos);
}

// The details a scope gives are taken when the failure is raised, outer scopes first.
TEST(FailureDetails, FailuresCarryTheTextsOfTheScopesAliveWhenRaised) {
    const FailureDetails outer([] { return std::string("outer\n"); });
    try {
        const FailureDetails inner([] { return std::string("inner\n"); });
        const FailureDetails broken([]() -> std::string { throw 1; });
        fail("first");
    } catch (const TestFailure& failure) {
        EXPECT_EQ(failure.details(), "outer\ninner\n");
    }
    try {
        fail("second");
    } catch (const TestFailure& failure) {
        EXPECT_EQ(failure.details(), "outer\n");
    }
    EXPECT_EQ(current_failure_details(), "outer\n");
}

}  // namespace
}  // namespace runner
