// The one UTF-8 decoder: code points, the bytes an invalid sequence spans, and lossy text.
#include "runner/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace runner {
namespace {

struct DecodeCase {
    const char* label;
    std::string bytes;
    char32_t code_point;
    std::size_t length;
    bool valid;
};

TEST(DecodeUtf8, CodePointsAndInvalidSpans) {
    const std::vector<DecodeCase> cases = {
        {"ascii", "A", U'A', 1, true},
        {"two bytes", "\xC3\xA9", U'\u00E9', 2, true},
        {"three bytes", "\xE2\x80\xA8", U'\u2028', 3, true},
        {"four bytes", "\xF0\x9F\x98\x80", U'\U0001F600', 4, true},
        {"highest code point", "\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4, true},
        {"lone continuation", "\x80", 0xFFFD, 1, false},
        {"overlong two bytes", "\xC0\xAF", 0xFFFD, 1, false},
        {"overlong three bytes", "\xE0\x80\xAF", 0xFFFD, 1, false},
        {"surrogate", "\xED\xA0\x80", 0xFFFD, 1, false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", 0xFFFD, 1, false},
        {"truncated three bytes", "\xE2\x80", 0xFFFD, 2, false},
        {"truncated four bytes then ascii", "\xF0\x9F\x98Z", 0xFFFD, 3, false},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.label);
        const Utf8Char decoded = decode_utf8(c.bytes, 0);
        EXPECT_EQ(decoded.valid, c.valid);
        EXPECT_EQ(decoded.length, c.length);
        EXPECT_EQ(decoded.code_point, c.code_point);
    }
}

// Each longest invalid prefix becomes one U+FFFD; valid text comes back unchanged.
TEST(DecodeUtf8, LossyTextReplacesEachInvalidPrefixOnce) {
    EXPECT_EQ(to_text_lossy("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(to_text_lossy("a\xF0\x9F\x98Z\x80"), "a\xEF\xBF\xBDZ\xEF\xBF\xBD");
    EXPECT_EQ(LossyText("x\xFFy").view(), "x\xEF\xBF\xBDy");
    EXPECT_TRUE(is_valid_utf8(""));
    EXPECT_FALSE(is_valid_utf8("\xE2\x80"));
}

}  // namespace
}  // namespace runner
