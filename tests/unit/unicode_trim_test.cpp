// Unit tests of the trimming of Unicode white space.
#include <gtest/gtest.h>

#include "unicode_trim.hpp"

namespace golden {
namespace {

TEST(Trim, RemovesUnicodeWhiteSpaceOnly) {
    EXPECT_EQ(trim_unicode(" \t\n{}\r\n"), "{}");
    EXPECT_EQ(trim_unicode("\u2003x y\u00a0\u0085"), "x y");
    EXPECT_EQ(trim_unicode("\u200bx"), "\u200bx");  // zero-width space is not white space
    EXPECT_EQ(trim_unicode("\u3000\u3000"), "");
    EXPECT_EQ(trim_unicode("caf\u00e9"), "caf\u00e9");
}

}  // namespace
}  // namespace golden
