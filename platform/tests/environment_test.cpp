// Reading environment variables.
#include "platform/environment.hpp"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <string>

#include "test_support.hpp"

namespace {

// This test alone touches these variables of the process environment.
TEST(GetEnv, TheValueOrNothing) {
#ifdef _WIN32
    // Values cross the system as UTF-16 and come back as UTF-8.
    const std::string value = "\xc3\xa9t\xc3\xa9 \xf0\x9f\x98\x80 value=with=equals";
#else
    // Raw bytes, whatever they are.
    const std::string value = "\xff\xfe value=with=equals";
#endif
    const platform_test::ScopedEnv vars({{"PLATFORM_TEST_RAW", value},
                                         {"PLATFORM_TEST_EMPTY", ""},
                                         {"PLATFORM_TEST_NEVER_SET", std::nullopt}});
    EXPECT_EQ(platform::get_env("PLATFORM_TEST_RAW"), value);
    EXPECT_EQ(platform::get_env("PLATFORM_TEST_EMPTY"), std::string());
    EXPECT_EQ(platform::get_env("PLATFORM_TEST_NEVER_SET"), std::nullopt);
    // Names that no variable can have: a lookup would otherwise match a neighbour's bytes.
    EXPECT_EQ(platform::get_env("PLATFORM_TEST_RAW=\xff"), std::nullopt);
    EXPECT_EQ(platform::get_env(""), std::nullopt);
    EXPECT_EQ(platform::get_env(std::string("PLATFORM_TEST_RAW\0x", 19)), std::nullopt);
}

#ifdef _WIN32
// A value with an unpaired surrogate is not Unicode: it keeps the surrogate in a form that is not
// valid UTF-8, so a caller that checks the value sees it as invalid instead of a changed value.
TEST(GetEnv, AnUnpairedSurrogateStaysInvalid) {
    ASSERT_TRUE(SetEnvironmentVariableW(L"PLATFORM_TEST_SURROGATE",
                                        L"a\xd800"
                                        L"b"));
    EXPECT_EQ(platform::get_env("PLATFORM_TEST_SURROGATE"), std::string("a\xed\xa0\x80"
                                                                        "b"));
    SetEnvironmentVariableW(L"PLATFORM_TEST_SURROGATE", nullptr);
}
#endif

}  // namespace
