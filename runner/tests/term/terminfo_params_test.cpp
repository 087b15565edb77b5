// Tests of the capability string expansion.
#include "term/terminfo_params.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace runner {
namespace {

using Params = std::vector<TermValue>;

// The capability is a borrowed pointer, so a string whose c_str() is used here must outlive the
// table of cases.
struct ExpandCase {
    const char* cap;
    Params params;
    std::string expected;
};

TEST(TermParams, Expands) {
    // Values below 8 use the short form 3n. Others are split into three bytes: for 0x123456,
    // dividing by 65536 gives 18, dividing by 256 and masking gives 52, and masking alone gives
    // 86.
    const std::string xterm_direct_setaf =
        "\x1b[%?%p1%{8}%<%t3%p1%d%e38:2::%p1%{65536}%/%d:%p1%{256}%/%{255}%&%d:%p1%{255}%&%d%;m";
    // There are three ranges: 6 gives 36, 9 gives 9 - 8 = 1 and so 91, and 200 falls through to
    // 38;5;200.
    const std::string xterm_256_setaf =
        "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
    // For binary operators the value pushed first is the left operand, so {17, 5} with "%-" gives
    // 12 and {3, 2} with "%>" gives 1. Division truncates towards zero: -17 by 5 gives -3,
    // remainder -2.
    const std::vector<ExpandCase> cases{
        {"plain text", {}, "plain text"},
        {"100%%", {}, "100%"},
        {"\x1b[3%p1%dm", {2}, "\x1b[32m"},
        {"%p1%d", {-7}, "-7"},
        {"%p2%d", {1}, "0"},  // missing parameters are 0
        {"%p9%d", {1, 2, 3, 4, 5, 6, 7, 8, 9}, "9"},
        {"%p1%c", {65}, "A"},
        {"%p1%c", {0}, "\x80"},  // never a NUL in the output
        {"%p1%s", {std::string("abc")}, "abc"},
        {"%p1%o %p1%x %p1%X", {255}, "377 ff FF"},
        {"%p1%x", {-1}, "ffffffff"},
        {"[%p1%5d][%p1%:-5d][%p1%05d][%p1%.3d]", {42}, "[   42][42   ][00042][042]"},
        {"[%p1%:+d][%p1% d][%p1%#x][%p1%#o]", {8}, "[+8][ 8][0x8][010]"},
        {"[%p1%10.2s][%p1%:-4s]", {std::string("abc")}, "[        ab][abc ]"},
        {"%'A'%d", {}, "65"},
        {"%'%'%c", {}, "%"},
        {"%{123}%d", {}, "123"},
        {"%{2147483647}%{1}%+%d", {}, "-2147483648"},  // wraps like the terminal's int
        {"%p1%l%d", {std::string("hello")}, "5"},
        {"%p1%p2%+%d %p1%p2%-%d %p1%p2%*%d %p1%p2%/%d %p1%p2%m%d", {17, 5}, "22 12 85 3 2"},
        {"%p1%p2%/%d %p1%p2%m%d", {-17, 5}, "-3 -2"},
        {"%p1%p2%&%d %p1%p2%|%d %p1%p2%^%d", {12, 10}, "8 14 6"},
        {"%p1%p2%=%d%p1%p2%>%d%p1%p2%<%d", {3, 2}, "010"},
        {"%p1%p2%A%d%p1%p2%O%d%p2%p2%O%d", {3, 0}, "010"},
        {"%p1%!%d %p2%!%d %p1%~%d", {0, 5}, "1 0 -1"},
        {"%i%p1%d;%p2%d;%p3%d", {1, 2, 3}, "2;3;3"},
        {"%i%i%p1%d", {0}, "2"},
        {"%i%p1%s", {std::string("x")}, "x"},
        {"%p1%Pa%p2%Pb%gb%ga%-%d", {10, 3}, "-7"},
        {"%gz%d", {}, "0"},  // dynamic variables start at 0
        {"%p1%PZ%gZ%d", {4}, "4"},
        {"%?%p1%t yes%; end", {1}, " yes end"},
        {"%?%p1%t yes%; end", {0}, " end"},
        {"%?%p1%tA%eB%;", {1}, "A"},
        {"%?%p1%tA%eB%;", {0}, "B"},
        {"%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%e%p1%{3}%=%tthree%eother%;", {1}, "one"},
        {"%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%e%p1%{3}%=%tthree%eother%;", {2}, "two"},
        {"%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%e%p1%{3}%=%tthree%eother%;", {3}, "three"},
        {"%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%e%p1%{3}%=%tthree%eother%;", {9}, "other"},
        // Nested conditionals, with the inner one in the branch that is skipped.
        {"%?%p1%t[%?%p2%tA%eB%;]%e{%?%p2%tC%eD%;}%;", {1, 1}, "[A]"},
        {"%?%p1%t[%?%p2%tA%eB%;]%e{%?%p2%tC%eD%;}%;", {1, 0}, "[B]"},
        {"%?%p1%t[%?%p2%tA%eB%;]%e{%?%p2%tC%eD%;}%;", {0, 1}, "{C}"},
        {"%?%p1%t[%?%p2%tA%eB%;]%e{%?%p2%tC%eD%;}%;", {0, 0}, "{D}"},
        // Codes inside a skipped branch are read whole: "%'%'" and "%%" hide no "%;".
        {"%?%p1%t%'%'%%;x%;y", {0}, "y"},
        {"%?%p1%tA", {0}, ""},  // an unclosed conditional ends with the string
        {xterm_direct_setaf.c_str(), {1}, "\x1b[31m"},
        {xterm_direct_setaf.c_str(), {0x123456}, "\x1b[38:2::18:52:86m"},
        {xterm_256_setaf.c_str(), {6}, "\x1b[36m"},
        {xterm_256_setaf.c_str(), {9}, "\x1b[91m"},
        {xterm_256_setaf.c_str(), {200}, "\x1b[38;5;200m"},
    };
    for (const auto& c : cases) {
        // An exception is turned into a failure that names the capability, so the remaining cases
        // still run instead of the first throw ending the test.
        try {
            EXPECT_EQ(expand_term_params(c.cap, c.params), c.expected) << c.cap;
        } catch (const TermParamError& e) {
            ADD_FAILURE() << c.cap << ": " << e.what();
        }
    }
}

TEST(TermParams, RejectsMalformedOrIllTyped) {
    // The cases cover broken syntax, an empty stack, division by zero, oversized widths and
    // literals, and operands of the wrong type. Numbers and strings are not converted into each
    // other: "%s" refuses 5, and "%d" and "%t" refuse text.
    const std::vector<std::pair<const char*, Params>> cases{
        {"%", {}},
        {"%d", {}},  // stack underflow
        {"%p1%+", {1}},
        {"%z", {}},
        {"%p0%d", {}},
        {"%p", {}},
        {"%P1", {}},
        {"%g", {}},
        {"%'a", {}},
        {"%'ab'", {}},
        {"%{12", {}},
        {"%{}", {}},
        {"%{-2}", {}},
        {"%{99999999999}", {}},
        {"%p1%p2%/", {1, 0}},
        {"%p1%p2%m", {1, 0}},
        {"%p1%d", {std::string("text")}},
        {"%p1%s", {5}},
        {"%p1%l", {5}},
        {"%p1%t", {std::string("x")}},
        {"%p1%5000d", {1}},
        {"%p1%.5000d", {1}},
        {"%p1%:", {1}},
        {"%p1%:-5c", {1}},
        {"%p1%#d", {1}},
        {"%p1%05s", {std::string("x")}},
        {"%?%p1%t%z%;", {0}},  // malformed even where skipped
    };
    for (const auto& [cap, params] : cases) {
        EXPECT_THROW(expand_term_params(cap, params), TermParamError) << cap;
    }
    // Ten parameters are one more than "%p1" to "%p9" can name, and they are refused even though
    // "x" uses none. The parentheses matter: braces would make a list of two values, not ten
    // copies.
    const Params ten(10, TermValue{1});
    EXPECT_THROW(expand_term_params("x", ten), TermParamError);
}

// Results wrap modulo 2^32. Dividing -2147483648 by -1 gives 2147483648, which does not fit and
// wraps back to -2147483648.
TEST(TermParams, ArithmeticNeverOverflows) {
    // These would be undefined on the plain int the terminal language is defined over.
    EXPECT_EQ(expand_term_params("%p1%p2%/%d", Params{INT32_MIN, -1}), "-2147483648");
    EXPECT_EQ(expand_term_params("%p1%p2%m%d", Params{INT32_MIN, -1}), "0");
    // (2^31 - 1) squared is 2^62 - 2^32 + 1, and its low 32 bits are 1.
    EXPECT_EQ(expand_term_params("%p1%p1%*%d", Params{INT32_MAX}), "1");
    EXPECT_EQ(expand_term_params("%i%p1%d", Params{INT32_MAX}), "-2147483648");
}

// Upper-case variables live in the object the caller passes in, so they last as long as that
// object. Lower-case ones last for a single expansion.
TEST(TermParams, StaticVariablesPersistAndDynamicOnesDoNot) {
    TermStaticVariables statics;
    EXPECT_EQ(expand_term_params("%p1%PA%p1%Pa", Params{7}, statics), "");
    // The call before stored 7 under both names. Only the upper-case one is still there; the other
    // starts again at 0.
    EXPECT_EQ(expand_term_params("%gA%d %ga%d", Params{}, statics), "7 0");
    TermStaticVariables fresh;
    EXPECT_EQ(expand_term_params("%gA%d", Params{}, fresh), "0");
    // Variables may hold strings too.
    EXPECT_EQ(expand_term_params("%p1%PB", Params{std::string("s")}, statics), "");
    // Reading the variable back with "%s" shows that its type was kept too, since "%s" rejects a
    // number.
    EXPECT_EQ(expand_term_params("%gB%s", Params{}, statics), "s");
}

}  // namespace
}  // namespace runner
