// What failed checks show for each kind of value: its own rendering, never a bool.
#include "runner/rendering.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "runner/assert.hpp"

namespace shapes {

// It has neither a `debug_string` nor a formatter, so a check can only show its number: `green`
// reads as 7, although the underlying type is a character type.
enum class Color : unsigned char { red = 1, green = 7 };
enum Plain { zero, one };
// The underlying type is `char`, yet the expected rendering is the plain number 97 and not the
// `'a' (97)` that a `char` itself gets.
enum class Letter : char { a = 'a' };

struct Named {
    int id;
    bool operator==(const Named&) const = default;
};
// It stands in the namespace of `Named`, so that argument-dependent lookup finds it from code that
// knows nothing of this type. The same text must also appear for elements of a container: a vector
// with one `Named{1}` reads `[Named#1]`.
std::string debug_string(const Named& named) {
    return "Named#" + std::to_string(named.id);
}

// The counterpart of `Named`: there is no `debug_string` for it, only the fmt formatter below.
struct Formatted {
    int x;
};

}  // namespace shapes

// Parsing of the format specification is inherited from the formatter for `int`; only `format` is
// replaced, and it writes the value in angle brackets without applying a specification. The
// specialization has to be declared before the first use that would instantiate it.
template <>
struct fmt::formatter<shapes::Formatted> : fmt::formatter<int> {
    auto format(const shapes::Formatted& value, fmt::format_context& ctx) const {
        return fmt::format_to(ctx.out(), "<{}>", value.x);
    }
};

namespace runner {
namespace {

TEST(Rendering, ShowsEachValueAsWhatItIs) {
    const int number = 5;
    // An array and not a pointer, which is also the type of a string literal; the quote inside
    // must come out escaped.
    const char text[] = "a\"b";
    // All renderings are computed while this list is built, and the loop below only compares
    // texts. Floating-point values get the fewest digits that read back as the same value of their
    // own type: `0.1F` is `0.1`, not the longer digits of its widened double. A whole number keeps
    // `.0`, so it cannot pass for an integer. The char 0xE9 must give 233 even where `char` is
    // signed and holds -23, while `std::uint8_t` counts as a number and gets no quotes.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {rendering(0.1 + 0.2), "0.30000000000000004"},
        {rendering(0.3), "0.3"},
        {rendering(1.0), "1.0"},
        {rendering(-2.5e-300), "-2.5e-300"},
        {rendering(0.1F), "0.1"},
        {rendering(std::numeric_limits<double>::infinity()), "inf"},
        {rendering(std::nan("")), "nan"},
        {rendering('a'), "'a' (97)"},
        {rendering('\n'), "'\\n' (10)"},
        {rendering('\''), "'\\'' (39)"},
        {rendering('\x01'), "'\\u{1}' (1)"},
        // Both ends of the visible ASCII range, and the controls just outside it.
        {rendering('\x1f'), "'\\u{1f}' (31)"},
        {rendering(' '), "' ' (32)"},
        {rendering('~'), "'~' (126)"},
        {rendering('\x7f'), "'\\u{7f}' (127)"},
        {rendering(U'\x7f'), "'\\u{7f}' (127)"},
        {rendering(static_cast<char>(0xE9)), "'\\u{e9}' (233)"},
        {rendering(U'\u00e9'), "'\u00e9' (233)"},
        {rendering(L'z'), "'z' (122)"},
        {rendering(std::uint8_t{200}), "200"},
        {rendering(-7), "-7"},
        {rendering(true), "true"},
        {rendering(static_cast<const int*>(nullptr)), "null"},
        {rendering(nullptr), "null"},
        {rendering(static_cast<const char*>(nullptr)), "null"},
        {rendering(text), "\"a\\\"b\""},
        {rendering(std::string("x\ty")), "\"x\\ty\""},
        {rendering(shapes::Color::green), "7"},
        {rendering(shapes::one), "1"},
        {rendering(shapes::Letter::a), "97"},
        {rendering(std::optional<int>()), "nullopt"},
        {rendering(std::optional<std::string>("s")), "optional(\"s\")"},
        {rendering(std::nullopt), "nullopt"},
        {rendering(std::vector<int>{1, 2, 3}), "[1, 2, 3]"},
        {rendering(std::vector<int>{}), "[]"},
        {rendering(std::array<char, 2>{'a', 'b'}), "['a' (97), 'b' (98)]"},
        {rendering(std::map<std::string, double>{{"k", 0.5}}), "[(\"k\", 0.5)]"},
        {rendering(std::tuple<int, bool>{1, false}), "(1, false)"},
        {rendering(std::filesystem::path("a/b")), "\"a/b\""},
        {rendering(shapes::Named{3}), "Named#3"},
        {rendering(std::vector<shapes::Named>{{1}}), "[Named#1]"},
        {rendering(shapes::Formatted{4}), "<4>"},
        {rendering(Bytes{1, 200}), "[1, 200]"},
    };
    for (const auto& [shown, expected] : cases) {
        EXPECT_EQ(shown, expected);
    }
    // The address differs from run to run, so only its form is checked: hexadecimal, and not zero.
    const std::string address = rendering(&number);
    EXPECT_TRUE(address.starts_with("0x")) << address;
    EXPECT_NE(address, "0x0");
}

// Texts show every byte that cannot be shown as it is escaped, as a diff's lines show it: an
// invalid byte and the replacement character read differently, and texts of every character type
// read as texts.
TEST(Rendering, TextsEscapeWhatCannotBeShown) {
    // `char8_t` is a type distinct from `char`, so its arrays, pointers and strings each need a
    // row of their own below.
    const char8_t u8_literal[] = u8"\u00e9t\u00e9";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {rendering(std::string("bad \xff byte")), "\"bad \\xff byte\""},
        {rendering(std::string("bad \uFFFD byte")), "\"bad \uFFFD byte\""},
        {rendering(std::string("esc \x1b del \x7f")), "\"esc \\x1b del \\x7f\""},
        {rendering(std::string("a\nb\r\"\\")), "\"a\\nb\\r\\\"\\\\\""},
        {rendering(std::u8string(u8"caf\u00e9")), "\"caf\u00e9\""},
        {rendering(u8_literal), "\"\u00e9t\u00e9\""},
        {rendering(static_cast<const char8_t*>(u8"x")), "\"x\""},
        {rendering(static_cast<const char8_t*>(nullptr)), "null"},
        {rendering(std::wstring(L"w\u00efde\n")), "\"w\u00efde\\n\""},
        {rendering(std::wstring_view(L"v")), "\"v\""},
        {rendering(std::u16string(u"\U0001F600 pair")), "\"\U0001F600 pair\""},
        {rendering(std::u16string{u'a', static_cast<char16_t>(0xD800), u'b'}), "\"a\\u{d800}b\""},
        {rendering(std::u32string{U'a', static_cast<char32_t>(0x110000)}), "\"a\\u{110000}\""},
        {rendering(U"literal"), "\"literal\""},
    };
    for (const auto& [shown, expected] : cases) {
        EXPECT_EQ(shown, expected);
    }
}

// The mismatches that once showed `true` on both sides.
TEST(Rendering, EqualityFailuresShowTheRealValues) {
    const int a = 1;
    const int b = 2;
    // Turns a check into the text of its failure. `passed` equals none of the messages expected
    // below, so a check that wrongly passes is noticed; an exception of another type goes on to
    // the test framework.
    const auto message = [](auto&& check) {
        try {
            check();
        } catch (const TestFailure& failure) {
            return failure.message();
        }
        return std::string("passed");
    };
    EXPECT_EQ(message([] { assert_eq(0.1 + 0.2, 0.3); }),
              "assertion `left == right` failed\n  left: 0.30000000000000004\n right: 0.3");
    EXPECT_EQ(message([] { assert_eq('x', 'y'); }),
              "assertion `left == right` failed\n  left: 'x' (120)\n right: 'y' (121)");
    EXPECT_EQ(message([] { assert_eq(shapes::Color::red, shapes::Color::green); }),
              "assertion `left == right` failed\n  left: 1\n right: 7");
    // Pointers compare by address, and `a` and `b` are separate objects, so this check has to fail
    // whatever they hold.
    const std::string pointers = message([&] { assert_eq(&a, &b); });
    EXPECT_EQ(pointers.find("true"), std::string::npos) << pointers;
    // This line also proves that the check failed at all: the text `passed` has no `true` in it
    // either and would satisfy the line above.
    EXPECT_NE(pointers.find("left: 0x"), std::string::npos) << pointers;
}

}  // namespace
}  // namespace runner
