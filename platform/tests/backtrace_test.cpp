// Backtraces of the calling thread.
#include "platform/backtrace.hpp"

#include <gtest/gtest.h>

#include <string>

namespace backtrace_probe {

// Exported and not inlined, so it shows up by name in the frames.
[[gnu::noinline]] void capture_from_probe(std::string& frames, int depth) {
    frames = platform::current_backtrace();
    frames += std::to_string(depth);  // keeps the call from being a tail call
}

}  // namespace backtrace_probe

namespace {

TEST(CurrentBacktrace, NamesTheCallerFirstDemangled) {
    std::string frames;
    backtrace_probe::capture_from_probe(frames, 0);
    const auto first_line = frames.substr(0, frames.find('\n'));
#ifdef _WIN32
    // Names come from the debug help library, which reads no symbols of a program built with
    // GCC's debug format; the frames are then addresses in the program.
    if (first_line.find("backtrace_probe") == std::string::npos) {
        EXPECT_TRUE(first_line.starts_with("   0: 0x")) << frames;
        EXPECT_NE(first_line.find("platform_tests.exe"), std::string::npos) << frames;
    } else
#endif
    {
        EXPECT_NE(first_line.find("0: backtrace_probe::capture_from_probe(std::"),
                  std::string::npos)
            << frames;
    }
    EXPECT_EQ(frames.find("current_backtrace"), std::string::npos) << frames;
    EXPECT_NE(frames.find("\n   1: "), std::string::npos) << frames;
}

}  // namespace
