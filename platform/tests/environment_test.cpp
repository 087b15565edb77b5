// Reading environment variables.
#include "platform/environment.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// This test alone touches the process environment, and no other thread runs while it does.
TEST(GetEnv, RawBytesOrNothing) {
    ASSERT_EQ(setenv("PLATFORM_TEST_RAW", "\xff\xfe value=with=equals", 1), 0);
    ASSERT_EQ(setenv("PLATFORM_TEST_EMPTY", "", 1), 0);
    EXPECT_EQ(platform::get_env("PLATFORM_TEST_RAW"), std::string("\xff\xfe value=with=equals"));
    EXPECT_EQ(platform::get_env("PLATFORM_TEST_EMPTY"), std::string());
    EXPECT_EQ(platform::get_env("PLATFORM_TEST_NEVER_SET"), std::nullopt);
    // Names that no variable can have: getenv would otherwise match a neighbour's bytes.
    EXPECT_EQ(platform::get_env("PLATFORM_TEST_RAW=\xff"), std::nullopt);
    EXPECT_EQ(platform::get_env(""), std::nullopt);
    EXPECT_EQ(platform::get_env(std::string("PLATFORM_TEST_RAW\0x", 19)), std::nullopt);
    unsetenv("PLATFORM_TEST_RAW");
    unsetenv("PLATFORM_TEST_EMPTY");
}

}  // namespace
