// The diff that failure details show: hunks and their ranges as GNU diff writes them, what the
// eye cannot see made visible, and the bounds that keep a flood readable.
#include "runner/text_diff.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "runner/assert.hpp"
#include "runner/failure_details.hpp"
#include "runner/text_style.hpp"

namespace runner {
namespace {

TEST(VisibleLine, SpellsOutWhatCannotBeSeen) {
    // Printable characters beyond ASCII are valid UTF-8 and stay as they are.
    EXPECT_EQ(visible_line("plain text, caf\xC3\xA9 \xE2\x9C\x93"),
              "plain text, caf\xC3\xA9 \xE2\x9C\x93");
    EXPECT_EQ(visible_line("a\rb\tc"), "a\\rb\\tc");
    // The length is given because the text starts with a zero byte, at which a plain literal would
    // end and leave an empty string.
    EXPECT_EQ(visible_line(std::string("\0\x1b[1m\x7f", 6)), "\\0\\x1b[1m\\x7f");
    // 0xC3 opens a two-byte sequence, but a space follows, so it is invalid and is escaped alone.
    // The last two bytes are valid UTF-8 for the control character U+0085; being invisible, it is
    // spelled out by its bytes.
    EXPECT_EQ(visible_line("\xff\xc3 ok \xc2\x85"), "\\xff\\xc3 ok \\xc2\\x85");
    // A backslash is doubled, so that a backslash and an `r` in the text cannot be mistaken for an
    // escaped carriage return.
    EXPECT_EQ(visible_line("C:\\dir"), "C:\\\\dir");
}

TEST(VisibleText, LinesCutAndAMissingLineFeed) {
    // An empty text still gives a line, so the reader sees that there was nothing.
    EXPECT_EQ(visible_text("", "| ", 10), "| (nothing)\n");
    EXPECT_EQ(visible_text("a\nb\n", "| ", 10), "| a\n| b\n");
    EXPECT_EQ(visible_text("a\r\nb", "| ", 10), "| a\\r\n| b\n| \\ no line feed at the end\n");
    // The limit counts bytes of the text: 4 of 10 are kept and 6 are reported. A text that was cut
    // gets no note about its final line feed.
    EXPECT_EQ(visible_text("abcdefghij", "", 4), "abcd\n[... 6 more bytes not shown, 10 in all]\n");
    // Never cut inside a character: its first bytes would read as invalid.
    EXPECT_EQ(visible_text("ab\xE2\x9C\x93z", "", 4),
              "ab\n[... 4 more bytes not shown, 6 in all]\n");
}

// Shared by the plain and the styled diff tests; in the latter, `hunks` is written in the
// `{style:text}` form of `shown_styles`.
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
    // Equal texts give an empty string, without even the label lines.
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
    // A single line is bounded as well: 512 of its 100000 bytes are kept, which leaves 99488.
    const std::string long_line = unified_diff("", std::string(100000, 'y') + "\n", {"a", "b"});
    EXPECT_NE(long_line.find(" [... 99488 more bytes of this line]\n"), std::string::npos);
}

// A marked text with each styled part written as {style:text}, for comparing whole texts.
std::string shown_styles(std::string_view marked) {
    // Indexed by the numeric value of the style, so the names must stay in the order of the
    // enumerators, and a new style needs a name here.
    static constexpr const char* names[] = {"removed", "added", "removed_change", "added_change",
                                            "highlight"};
    const StyledText styled_text = take_styles(marked);
    std::string out;
    // The end of what has been copied so far. Spans must come in order and without overlap, or
    // `span.begin - at` would wrap around. For `abc` with the span 1 to 2, the loop writes `a` and
    // `{added:b}`, and the return adds `c`.
    std::size_t at = 0;
    for (const StyleSpan& span : styled_text.spans) {
        out += styled_text.text.substr(at, span.begin - at);
        out += std::string("{") + names[static_cast<int>(span.style)] + ":" +
               styled_text.text.substr(span.begin, span.end - span.begin) + "}";
        at = span.end;
    }
    return out + styled_text.text.substr(at);
}

TEST(TextStyle, MarksComeOutAsSpansAndPlainTextStaysAsItIs) {
    EXPECT_EQ(shown_styles("plain\n"), "plain\n");
    EXPECT_EQ(shown_styles("a" + styled("b", TextStyle::added) + "c"), "a{added:b}c");
    EXPECT_EQ(shown_styles(styled("x", TextStyle::removed) + styled("y", TextStyle::highlight)),
              "{removed:x}{highlight:y}");
    // Empty parts give no span; a part left open ends with the text.
    EXPECT_EQ(take_styles(styled("", TextStyle::added)).spans.size(), 0U);
    // The literal is split because `b` is a hexadecimal digit and would otherwise become part of
    // the `\x1e` escape. Here it is the letter after the open mark that selects the style.
    EXPECT_EQ(shown_styles("\x1e"
                           "bopen"),
              "{added:open}");
    // A lone close mark or an open mark of no style is text.
    EXPECT_EQ(take_styles("a\x1f\x1ez").text, "a\x1f\x1ez");
}

TEST(UnifiedDiff, StylesMarkLinesAndTheChangedPartOfPairedLines) {
    // Lines are paired when as many were removed as added. The start and end that a pair shares
    // keep the line's style and only the rest is marked as changed: `say hel` and ` there` are
    // common, which leaves `lo` against `p`. The two accented letters share their first byte, but
    // the boundary moves back to keep the character whole. Where one side has nothing left, as
    // with `ab` against `abc`, it gets no changed part.
    const std::vector<DiffCase> cases = {
        {"a changed word", "say hello there\n", "say help there\n",
         "@@ -1,1 +1,1 @@\n{removed:-say hel}{removed_change:lo}{removed: there}\n"
         "{added:+say hel}{added_change:p}{added: there}\n"},
        {"a changed character beyond ASCII stays whole", "caf\xC3\xA9\n", "caf\xC3\xA8\n",
         "@@ -1,1 +1,1 "
         "@@\n{removed:-caf}{removed_change:\xC3\xA9}\n{added:+caf}{added_change:\xC3\xA8}\n"},
        {"a line added: no partner", "a\n", "a\nb\n", "@@ -1,1 +1,2 @@\n a\n{added:+b}\n"},
        {"two removed, one added: no pairs", "a\nb\n", "c\n",
         "@@ -1,2 +1,1 @@\n{removed:-a}\n{removed:-b}\n{added:+c}\n"},
        {"a line made longer at its end", "ab\n", "abc\n",
         "@@ -1,1 +1,1 @@\n{removed:-ab}\n{added:+ab}{added_change:c}\n"},
    };
    for (const DiffCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The last argument switches the style marks on; `shown_styles` then makes them readable
        // for the comparison.
        EXPECT_EQ(shown_styles(unified_diff(c.before, c.after, {"g", "t"}, 3, true)),
                  "--- g\n+++ t\n" + c.hunks);
        // Without styles the same diff has no marks at all.
        EXPECT_EQ(take_styles(unified_diff(c.before, c.after, {"g", "t"})).spans.size(), 0U);
    }
}

TEST(ClosestLine, TheLineThatKeepsMostOfTheText) {
    struct Case {
        const char* label;
        std::string text;
        std::string wanted;
        // Counted from zero, so 0 is a found line and only `nullopt` means none.
        std::optional<std::size_t> line;
    };
    // Any line is better than none: `only` shares nothing with `x` and is still returned. In the
    // tie all three lines hold the whole of `abc`, but the first needs its `x` removed; of the two
    // exact ones the earlier wins, which is index 1.
    const std::vector<Case> cases = {
        {"empty text", "", "x", std::nullopt},
        {"one line", "only\n", "x", 0},
        {"case differs", "Usage: live\nno online agents. pass --all\n",
         "No online agents. Pass --all", 1},
        {"a longer line holding most of it", "short\nERROR: NO_CONTEXT:ghost\n",
         "NO_CONTEXT:ghost-src", 1},
        {"a tie goes to the shorter edit, then the first", "abcx\nabc\nabc\n", "abc", 1},
        {"a last line without a line feed", "a\nwanted tex", "wanted text", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(closest_line(c.text, c.wanted), c.line);
    }
}

// The details a scope gives are taken when the failure is raised, outer scopes first.
TEST(FailureDetails, FailuresCarryTheTextsOfTheScopesAliveWhenRaised) {
    // Alive to the end of the test, so its text leads the details of every failure below.
    const FailureDetails outer([] { return std::string("outer\n"); });
    try {
        const FailureDetails inner([] { return std::string("inner\n"); });
        // A callable that throws adds nothing, and neither hides the failure being raised nor
        // costs the other scopes their texts.
        const FailureDetails broken([]() -> std::string { throw 1; });
        fail("first");
    } catch (const TestFailure& failure) {
        // Unwinding has already destroyed the two inner scopes here, so the text of `inner` can
        // only come from what the failure took when it was raised.
        EXPECT_EQ(failure.details(), "outer\ninner\n");
    }
    try {
        fail("second");
    } catch (const TestFailure& failure) {
        EXPECT_EQ(failure.details(), "outer\n");
    }
    // The same details can be read without a failure.
    EXPECT_EQ(current_failure_details(), "outer\n");
    // Styles come out of the text and beside it.
    try {
        const FailureDetails styled_scope([] { return "-" + styled("x", TextStyle::removed); });
        fail("third");
    } catch (const TestFailure& failure) {
        EXPECT_EQ(failure.details(), "outer\n-x");
        // An assertion that ends the test, since the lines below index the first span.
        ASSERT_EQ(failure.details_styles().size(), 1U);
        // Offsets count in the joined text, not in the scope's own: `outer` with its line feed
        // takes 6 bytes and the `-` one more, so `x` spans 7 to 8.
        EXPECT_EQ(failure.details_styles()[0].begin, 7U);
        EXPECT_EQ(failure.details_styles()[0].end, 8U);
    }
}

}  // namespace
}  // namespace runner
