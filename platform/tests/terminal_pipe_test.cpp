// The msys and cygwin pseudo-terminal pipe names that count as a terminal on Windows.
#include "platform/terminal_pipe.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace {

TEST(PseudoTerminalPipeName, OnlyMsysAndCygwinPtyPipes) {
    struct Case {
        std::string_view name;
        bool expected;
    };
    const Case cases[] = {
        {"\\msys-1888ae32e00d56aa-pty0-from-master", true},
        {"\\cygwin-e022582115c10879-pty12-to-master", true},
        {"\\msys-ABCDEF-pty3-x", true},
        {"\\msys-1888ae32e00d56aa-pty0-", false},             // nothing after the last dash
        {"\\msys-1888ae32e00d56aa-ptyX-from-master", false},  // no pty number
        {"\\msys--pty0-from-master", false},                  // no hexadecimal key
        {"\\msys-12g4-pty0-from-master", false},              // not hexadecimal
        {"msys-1888ae32e00d56aa-pty0-from-master", false},    // no leading backslash
        {"\\mintty-1888-pty0-from-master", false},
        {"\\Device\\NamedPipe\\msys-1888-pty0-from-master", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::is_pseudo_terminal_pipe_name(c.name), c.expected) << c.name;
    }
}

}  // namespace
