// Unit tests of where golden_live finds the tool under test.
#include <gtest/gtest.h>

#include <string>

#include "locations.hpp"
#include "scoped_env.hpp"

namespace golden {
namespace {

TEST(ToolPath, UsesTheVariableOnlyWhenItIsUnicode) {
    {
        const ScopedEnv binary("QUORL_BINARY", "");
        EXPECT_EQ(tool_path(), "");
    }
    {
        const ScopedEnv binary("QUORL_BINARY", " relative/quorl ");
        EXPECT_EQ(tool_path(), " relative/quorl ");
    }
    // Not Unicode: bytes that are not UTF-8, or on Windows, whose variables are UTF-16, an
    // unpaired surrogate.
#ifdef _WIN32
    const std::wstring invalid = L"C:\\bad\xD800";
    const std::string invalid_start = "C:\\bad";
#else
    const std::string invalid = "/bad\xff";
    const std::string invalid_start = "/bad";
#endif
    std::string fallback;
    {
        const ScopedEnv binary("QUORL_BINARY", invalid);
        fallback = tool_path();
    }
    EXPECT_FALSE(fallback.empty());
    EXPECT_FALSE(fallback.starts_with(invalid_start)) << fallback;
}

}  // namespace
}  // namespace golden
