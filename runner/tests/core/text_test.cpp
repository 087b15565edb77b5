// The one UTF-8 decoder: code points, the bytes an invalid sequence spans, and lossy text.
#include "runner/text.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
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

// Long ASCII runs are scanned a word at a time: a sequence at any offset of a word, or cut
// short at the end, is still found.
TEST(DecodeUtf8, SequencesAtEveryOffsetOfALongAsciiRun) {
    for (std::size_t at = 0; at <= 20; ++at) {
        const std::string before(at, 'a');
        const std::string after(20 - at, 'b');
        EXPECT_TRUE(is_valid_utf8(before + "\xC3\xA9" + after)) << at;
        EXPECT_FALSE(is_valid_utf8(before + "\xFF" + after)) << at;
        EXPECT_EQ(to_text_lossy(before + "\xFF" + after), before + "\xEF\xBF\xBD" + after) << at;
        EXPECT_EQ(to_text_lossy(before + "\xE2\x82"), before + "\xEF\xBF\xBD") << at;
    }
}

// A copy or a move keeps the text whatever becomes of its source: the source is given other text
// and then destroyed before the result is read. Short texts fit inside the string object itself,
// long ones do not: both are held, decoded and borrowed.
TEST(DecodeUtf8, LossyTextSurvivesCopyAndMove) {
    const std::string long_tail(40, 'z');
    struct Case {
        const char* label;
        std::string bytes;
        std::string text;
        std::string other;  // what the source is given afterwards: decoded too
    };
    const std::vector<Case> cases = {
        {"short decoded", "x\xFFy", "x\xEF\xBF\xBDy", "a\xFE-"},
        {"long decoded", "x\xFF" + long_tail, "x\xEF\xBF\xBD" + long_tail, "a\xFE-" + long_tail},
        {"short valid", "xy", "xy", "a\xFE-"},
        {"long valid", "x" + long_tail, "x" + long_tail, "a\xFE-" + long_tail},
    };
    using Make = std::function<void(LossyText&, std::optional<LossyText>&)>;
    const std::vector<std::pair<const char*, Make>> ways = {
        {"copy", [](LossyText& source, std::optional<LossyText>& made) { made.emplace(source); }},
        {"move", [](LossyText& source,
                    std::optional<LossyText>& made) { made.emplace(std::move(source)); }},
        {"copy assignment",
         [](LossyText& source, std::optional<LossyText>& made) {
             made.emplace("before");
             *made = source;
         }},
        {"move assignment",
         [](LossyText& source, std::optional<LossyText>& made) {
             made.emplace("before");
             *made = std::move(source);
         }},
    };
    for (const Case& c : cases) {
        for (const auto& [way, make] : ways) {
            SCOPED_TRACE(std::string(c.label) + ", " + way);
            auto source = std::make_unique<LossyText>(c.bytes);
            std::optional<LossyText> made;
            make(*source, made);
            *source = LossyText(c.other);
            source.reset();
            EXPECT_EQ(made->view(), c.text);
            EXPECT_EQ(std::string_view(*made), c.text);
        }
    }
}

}  // namespace
}  // namespace runner
