// Finding the running executable.
#include "platform/executable.hpp"

#include <gtest/gtest.h>

namespace {

TEST(CurrentExecutable, IsThisTestProgram) {
    const std::optional<std::filesystem::path> path = platform::current_executable();
    // An empty result must end the test here, because the checks below dereference the optional.
    ASSERT_TRUE(path.has_value());
    EXPECT_TRUE(path->is_absolute());
#ifdef _WIN32
    // Renaming the test binary means changing the name in both branches.
    EXPECT_EQ(path->filename(), "platform_tests.exe");
#else
    EXPECT_EQ(path->filename(), "platform_tests");
#endif
    EXPECT_TRUE(std::filesystem::is_regular_file(*path));
}

}  // namespace
