// The byte-list rendering of failure messages at every width and length, and the message of a
// failed equality.
#include "runner/assert.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace runner {
namespace {

// The rendering as the message form describes it, one byte at a time.
std::string reference_list(const std::string& bytes) {
    std::string out = "[";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        // Where `char` is signed, byte 0xff would print as -1 without this cast; with it, the
        // result is 255.
        out += std::to_string(static_cast<unsigned char>(bytes[i]));
    }
    return out + "]";
}

// Gives the owning form of the same bytes, so each input can be rendered both as a view and as a
// container. Copying by iterators keeps zero bytes.
Bytes as_bytes(const std::string& bytes) {
    return Bytes(bytes.begin(), bytes.end());
}

struct ListCase {
    const char* label;
    std::string bytes;
    const char* rendering;
};

TEST(ByteList, RendersEachByteInDecimal) {
    using namespace std::string_literals;
    // The `s` suffix matters wherever a zero byte occurs: it keeps the full length, while a plain
    // literal would end at the first zero and "\0" would become an empty string. The values 9, 10,
    // 99 and 100 lie on either side of a change in the number of digits.
    const std::vector<ListCase> cases = {
        {"empty", "", "[]"},
        {"zero", "\0"s, "[0]"},
        {"nine", "\x09", "[9]"},
        {"ten", "\x0a", "[10]"},
        {"ninety-nine", "\x63", "[99]"},
        {"one hundred", "\x64", "[100]"},
        {"255", "\xff", "[255]"},
        {"ok", "ok", "[111, 107]"},
        {"widths side by side", "\0\x09\x0a\x63\x64\xff"s, "[0, 9, 10, 99, 100, 255]"},
        {"widest last", "\x01\x02\x03\xff", "[1, 2, 3, 255]"},
        {"widest first", "\xff\x01\x02\x03", "[255, 1, 2, 3]"},
        {"narrowest everywhere", "\0\0\0\0\0"s, "[0, 0, 0, 0, 0]"},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The view and the owning container must give the same text, so both are checked against
        // one expected string.
        EXPECT_EQ(debug_string(ByteView{c.bytes}), c.rendering);
        EXPECT_EQ(debug_string(as_bytes(c.bytes)), c.rendering);
    }
}

// Every length up to a few dozen (the ends of the list are written apart from its middle) and a
// long run of every value, against the reference.
TEST(ByteList, MatchesTheReferenceAtEveryLength) {
    // A fixed seed makes the mixed inputs the same on every run with the same standard library, so
    // a failure can be repeated.
    std::mt19937 random(23);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<std::string> inputs;
    for (std::size_t length = 0; length <= 40; ++length) {
        // 0 and 9 take one digit and 255 takes three, so for each length these runs give the
        // shortest and the longest possible output.
        for (const int narrowest_or_widest : {0, 9, 255}) {
            inputs.emplace_back(length, static_cast<char>(narrowest_or_widest));
        }
        std::string mixed;
        for (std::size_t i = 0; i < length; ++i) {
            mixed += static_cast<char>(byte(random));
        }
        // Each length adds four inputs, three uniform and one mixed; lengths 0 to 40 make 164 in
        // all.
        inputs.push_back(mixed);
    }
    std::string long_run;
    // Makes 2000 bytes. Those at even positions count through 0 to 255 almost four times, so every
    // value occurs, each followed by a random neighbour.
    for (int round = 0; round < 1000; ++round) {
        long_run += static_cast<char>(round % 256);
        long_run += static_cast<char>(byte(random));
    }
    inputs.push_back(long_run);
    for (const std::string& input : inputs) {
        // Gives only the length, as the input itself may be unprintable.
        SCOPED_TRACE("length " + std::to_string(input.size()));
        const std::string expected = reference_list(input);
        EXPECT_EQ(debug_string(ByteView{input}), expected);
        EXPECT_EQ(debug_string(as_bytes(input)), expected);
    }
}

// Past a quarter of the output limit the list keeps its first and last items, each side within
// an eighth of the limit, and says how many bytes it leaves out; at the quarter or with no limit
// it is whole.
TEST(ByteList, ALongListIsCutToItsStartAndItsEnd) {
    struct Restore {
        ~Restore() { set_output_limit(kDefaultOutputLimit); }
    } restore;
    const std::string bytes = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a";  // a list of 31
    set_output_limit(124);  // a quarter: the whole list
    EXPECT_EQ(debug_string(ByteView{bytes}), reference_list(bytes));
    set_output_limit(123);  // an eighth is 15: five items of three bytes, or "10" and three
    EXPECT_EQ(debug_string(ByteView{bytes}),
              "[1, 2, 3, 4, 5, \u2026 1 byte not shown \u2026, 7, 8, 9, 10]");
    set_output_limit(8);  // no item fits
    EXPECT_EQ(debug_string(as_bytes(bytes)), "[\u2026 10 bytes not shown \u2026]");
    set_output_limit(0);
    const std::string large(100000, '\xff');
    EXPECT_EQ(debug_string(ByteView{large}), reference_list(large));
}

// The message of a failed equality, with and without the check's own message, through the checks
// that tests call.
TEST(EqualityMessage, PutsTheObservedValueLeftAndTheExpectedRight) {
    // `message` is optional because no message and an empty one read differently: without one the
    // first line ends at "failed", with an empty one it ends in "failed: ".
    struct MessageCase {
        const char* label;
        std::optional<std::string_view> message;
        std::string left;
        std::string right;
        std::string expected;
    };
    // The renderings are passed in finished and placed as they are, even when empty. A message
    // with several lines is not indented or joined: its second line starts at column zero, above
    // the "left" line.
    const std::vector<MessageCase> cases = {
        {"bytes against nothing", std::nullopt, "[111, 107]", "[]",
         "assertion `left == right` failed\n  left: [111, 107]\n right: []"},
        {"with a message", "exit code of list", "1", "0",
         "assertion `left == right` failed: exit code of list\n  left: 1\n right: 0"},
        {"empty message and renderings", "", "", "",
         "assertion `left == right` failed: \n  left: \n right: "},
        {"lines in the message", "one\ntwo", "\"a\"", "\"b\"",
         "assertion `left == right` failed: one\ntwo\n  left: \"a\"\n right: \"b\""},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(equality_message(c.message, c.left, c.right), c.expected);
    }
}

TEST(EqualityMessage, FailedByteComparisonRendersBothSides) {
    try {
        // The first argument is the observed value and appears on the left. The view holds the two
        // characters without the literal's terminating zero, hence [111, 107].
        assert_eq(ByteView{"ok"}, ByteView{""});
        // Runs only if the comparison let different bytes pass. `FAIL` also returns from the test,
        // so the second block is then skipped.
        FAIL() << "different bytes passed";
    } catch (const TestFailure& failure) {
        EXPECT_EQ(failure.message(),
                  "assertion `left == right` failed\n  left: [111, 107]\n right: []");
    }
    try {
        // Covers the variant with a message, and owning containers in place of views. The expected
        // side has a single byte, so the two sides differ in length as well as in content.
        assert_eq_msg(Bytes{0, 255}, Bytes{10}, "stdout of list");
        FAIL() << "different bytes passed";
    } catch (const TestFailure& failure) {
        EXPECT_EQ(failure.message(),
                  "assertion `left == right` failed: stdout of list\n  left: [0, 255]\n right: "
                  "[10]");
    }
}

}  // namespace
}  // namespace runner

namespace runner {
namespace {

std::string failure_of(const std::function<void()>& check) {
    try {
        check();
    } catch (const TestFailure& failure) {
        return failure.message();
    }
    return "passed";
}

// Each check beside equality: passing cases pass, and a failure reads in the equality's family.
TEST(Checks, FailInTheEqualityFamilyAndPassOtherwise) {
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[] { assert_ne(1, 1); }, "assertion `left != right` failed\n  left: 1\n right: 1"},
        {[] { assert_ne_msg('a', 'a', "distinct"); },
         "assertion `left != right` failed: distinct\n  left: 'a' (97)\n right: 'a' (97)"},
        {[] { assert_lt(2, 1); }, "assertion `left < right` failed\n  left: 2\n right: 1"},
        {[] { assert_le(2.5, 1.0); }, "assertion `left <= right` failed\n  left: 2.5\n right: 1.0"},
        {[] { assert_gt(1, 1); }, "assertion `left > right` failed\n  left: 1\n right: 1"},
        {[] { assert_ge_msg(0, 1, "size"); },
         "assertion `left >= right` failed: size\n  left: 0\n right: 1"},
        {[] { assert_true(false); }, "assertion `condition is true` failed"},
        {[] { assert_false_msg(true, "no error"); },
         "assertion `condition is false` failed: no error"},
        {[] { assert_approx(0.1, 0.2, 0.05); },
         "assertion `|left - right| <= tolerance` failed\n  left: 0.1\n right: 0.2\n  diff: "
         "0.1\nwithin: 0.05"},
        {[] { assert_approx(std::nan(""), std::nan(""), 1.0); },
         "assertion `|left - right| <= tolerance` failed\n  left: nan\n right: nan\n  diff: "
         "nan\nwithin: 1.0"},
        // Opposite infinities are no nearer at an infinite tolerance.
        {[] { assert_approx(INFINITY, -INFINITY, INFINITY); },
         "assertion `|left - right| <= tolerance` failed\n  left: inf\n right: -inf\n  diff: "
         "inf\nwithin: inf"},
        {[] { assert_approx(1.0, 2.0, INFINITY); }, "passed"},
        {[] { assert_approx_msg(1.0, 1.0, -0.5, "speed"); },
         "assertion `|left - right| <= tolerance` cannot hold: speed\nwithin: -0.5 (a tolerance "
         "must be a number of at least 0)"},
        {[] { assert_approx(1.0, 1.0, std::nan("")); },
         "assertion `|left - right| <= tolerance` cannot hold\nwithin: nan (a tolerance must be "
         "a number of at least 0)"},
        // Integers of either signedness compare by value.
        {[] { assert_lt(-1, 1u); }, "passed"},
        {[] { assert_ge(-1, 1u); }, "assertion `left >= right` failed\n  left: -1\n right: 1"},
        {[] { assert_eq(-1, 4294967295u); },
         "assertion `left == right` failed\n  left: -1\n right: 4294967295"},
        {[] { assert_ne(std::int64_t{-1}, std::uint64_t{18446744073709551615u}); }, "passed"},
        {[] { assert_contains_msg("a\tb", "c", "stderr"); },
         "assertion `left contains right` failed: stderr\n  left: \"a\\tb\"\n right: \"c\""},
        {[] {
             assert_ne(1, 2);
             assert_lt(1, 2);
             assert_le(2, 2);
             assert_gt(3, 2);
             assert_ge(2, 2);
             assert_true(true);
             assert_false(false);
             assert_approx(0.1 + 0.2, 0.3, 1e-12);
             assert_approx(INFINITY, INFINITY, 0.0);
             assert_contains("golden", "old");
         },
         "passed"},
    };
    for (const auto& [check, message] : cases) {
        EXPECT_EQ(failure_of(check), message);
    }
}

// Checks on callables: what they threw, or that nothing was, in the failure; a check that fails
// inside the callable goes on as that failure.
TEST(Checks, ThrowsAndNothrowNameWhatWasThrown) {
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[] { assert_throws<std::invalid_argument>([] {}); },
         "assertion `throws std::invalid_argument` failed: nothing was thrown"},
        {[] { assert_throws<std::invalid_argument>([] { throw std::out_of_range("7"); }); },
         "assertion `throws std::invalid_argument` failed: it threw `std::out_of_range`: 7"},
        {[] { assert_throws<std::logic_error>([] { throw 3; }); },
         "assertion `throws std::logic_error` failed: it threw `int`"},
        {[] { assert_throws<std::logic_error>([] { fail("inner check"); }); }, "inner check"},
        {[] {
             const auto caught =
                 assert_throws<std::logic_error>([] { throw std::invalid_argument("bad"); });
             assert_eq(std::string(caught.what()), "bad");
         },
         "passed"},
        {[] { assert_nothrow([] { throw std::runtime_error("disk full"); }); },
         "assertion `does not throw` failed: it threw `std::runtime_error`: disk full"},
        {[] { assert_nothrow([] {}); }, "passed"},
    };
    for (const auto& [check, message] : cases) {
        EXPECT_EQ(failure_of(check), message);
    }
}

// A difference equal to the tolerance passes; one ulp past it fails. The values are exact in
// binary, so that the differences are exactly what the rows say.
TEST(Checks, ApproxPassesUpToTheToleranceAndNoFurther) {
    const double above = std::nextafter(1.5, 2.0);
    const double below = std::nextafter(1.5, 1.0);
    struct Row {
        const char* label;
        double left;
        double right;
        double tolerance;
        bool passes;
    };
    const Row rows[] = {
        {"at", 1.0, 1.5, 0.5, true},
        {"at, right below left", 1.5, 1.0, 0.5, true},
        {"at, negative", -1.5, -1.0, 0.5, true},
        {"just below", 1.0, below, 0.5, true},
        {"just above", 1.0, above, 0.5, false},
        {"just above, right below left", above, 1.0, 0.5, false},
        {"zero tolerance, equal", 1.5, 1.5, 0.0, true},
        {"zero tolerance, one ulp apart", 1.5, above, 0.0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const std::string result =
            failure_of([&] { assert_approx(row.left, row.right, row.tolerance); });
        if (row.passes) {
            EXPECT_EQ(result, "passed");
        } else {
            EXPECT_TRUE(result.starts_with("assertion `|left - right| <= tolerance` failed\n"))
                << result;
        }
    }
}

// Two texts of several lines also show a unified diff; single lines, and other types, do not.
TEST(Checks, MultiLineTextMismatchAddsALineDiff) {
    EXPECT_EQ(failure_of([] { assert_eq(std::string("a\nb\nc\n"), "a\nB\nc"); }),
              "assertion `left == right` failed\n  left: \"a\\nb\\nc\\n\"\n right: \"a\\nB\\nc\"\n"
              "--- left\n+++ right\n"
              "@@ -1,3 +1,3 @@\n a\n-b\n-c\n+B\n+c\n\\ no line feed at the end");
    EXPECT_EQ(failure_of([] { assert_eq(std::string_view("one"), "two\n"); }),
              "assertion `left == right` failed\n  left: \"one\"\n right: \"two\\n\"");
    EXPECT_EQ(failure_of([] {
                  assert_eq(Bytes{'\n', 'a', '\n'}, Bytes{});
              }),
              "assertion `left == right` failed\n  left: [10, 97, 10]\n right: []");
}

}  // namespace
}  // namespace runner
