// A program built on the runner gets its command line as UTF-8 without converting it itself: a
// filter that the ANSI code page has no character for selects its own test, not a look-alike.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/executable.hpp"
#include "platform/path_text.hpp"
#include "platform/process.hpp"

namespace runner {
namespace {

std::string program_beside_this_one() {
    std::filesystem::path path = platform::current_executable().value();
#ifdef _WIN32
    path.replace_filename("runner_utf8_arguments_program.exe");
#else
    path.replace_filename("runner_utf8_arguments_program");
#endif
    return platform::path_to_utf8(path);
}

TEST(Utf8Arguments, ANonAsciiFilterSelectsItsOwnTest) {
    platform::ProcessLaunch launch;
    launch.program = program_beside_this_one();
    launch.args = {"--list", "--format", "terse", "--exact", "Zoő"};
    const platform::ProcessResult result = platform::run_and_capture(launch);
    EXPECT_EQ(result.exit_code, 0) << result.err.view();
    EXPECT_EQ(result.out.view(), "Zoő: test\n");
}

}  // namespace
}  // namespace runner
