// Backtraces of the calling thread: frames named from debug information, the failure machinery
// left out, standard-library plumbing folded.
#include "platform/backtrace.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace backtrace_probe {

struct Capture {
    std::vector<platform::StackFrame> frames;
    std::string text;
    unsigned line = 0;  // the line of the call that took the stack
};

// Not inlined, so each is a frame of its own; each notes the line of its call.
[[gnu::noinline]] void stack_from_probe(Capture& capture) {
    capture.line = __LINE__ + 1;
    capture.frames = platform::current_stack();
    capture.text += ' ';  // keeps the call from being a tail call
}

// Stands for a runner's failure machinery: the frames below it are left out of the text.
constexpr std::array<std::string_view, 1> kMachinery = {"backtrace_probe::raise"};

[[gnu::noinline]] void raise(Capture& capture) {
    capture.text = platform::current_backtrace(kMachinery);
    capture.line += 0;  // keeps the call from being a tail call
}

[[gnu::noinline]] void failing_check(Capture& capture) {
    capture.line = __LINE__ + 1;
    raise(capture);
    capture.frames.clear();
}

}  // namespace backtrace_probe

#ifndef _WIN32
// The tests of names, files and lines: the debug help library of Windows reads no debug
// information of a program built with GCC, so there frames are addresses in modules and only the
// tests of what every system shows run.
#define GOLDEN_NAMED_FRAMES 1
#endif

#ifdef GOLDEN_NAMED_FRAMES
// A function of this file only, outside any namespace.
[[gnu::noinline]] static void static_probe(backtrace_probe::Capture& capture) {
    capture.line = __LINE__ + 1;
    capture.frames = platform::current_stack();
    capture.text += ' ';
}
#endif

namespace {

#ifdef GOLDEN_NAMED_FRAMES
[[gnu::noinline]] void probe_in_anonymous_namespace(backtrace_probe::Capture& capture) {
    capture.line = __LINE__ + 1;
    capture.frames = platform::current_stack();
    capture.text += ' ';
}
#endif

bool ends_with(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

#ifdef GOLDEN_NAMED_FRAMES
struct NamedProbe {
    const char* label;
    void (*probe)(backtrace_probe::Capture&);
    std::string_view function;  // the frame's function without parameters
};

class CurrentStack : public testing::TestWithParam<NamedProbe> {};

// Each kind of function is named with its file and the line of the call, however the symbol
// table sees it.
TEST_P(CurrentStack, NamesTheCallerWithFileAndLine) {
    backtrace_probe::Capture capture;
    GetParam().probe(capture);
    ASSERT_FALSE(capture.frames.empty());
    const platform::StackFrame& first = capture.frames.front();
    EXPECT_EQ(platform::function_path(first.function), GetParam().function) << first.function;
    EXPECT_TRUE(ends_with(first.file, "backtrace_test.cpp")) << first.file;
    EXPECT_EQ(first.line, capture.line);
    EXPECT_FALSE(first.module.empty());
    // The test body called the probe: it is the next frame, with a line of this file.
    ASSERT_GE(capture.frames.size(), 2U);
    EXPECT_NE(capture.frames[1].function.find("NamesTheCallerWithFileAndLine"), std::string::npos)
        << capture.frames[1].function;
    EXPECT_TRUE(ends_with(capture.frames[1].file, "backtrace_test.cpp"));
}

INSTANTIATE_TEST_SUITE_P(
    KindsOfFunction, CurrentStack,
    testing::Values(NamedProbe{"namespace_function", &backtrace_probe::stack_from_probe,
                               "backtrace_probe::stack_from_probe"},
                    NamedProbe{"anonymous_namespace", &probe_in_anonymous_namespace,
                               "(anonymous namespace)::probe_in_anonymous_namespace"},
                    NamedProbe{"static_function", &static_probe, "static_probe"}),
    [](const testing::TestParamInfo<NamedProbe>& row) { return std::string(row.param.label); });
#endif

// On every system, named or not, the first frame lies in this program.
TEST(CurrentStack, FirstFrameIsInThisProgram) {
    backtrace_probe::Capture capture;
    backtrace_probe::stack_from_probe(capture);
    ASSERT_FALSE(capture.frames.empty());
    const platform::StackFrame& first = capture.frames.front();
    EXPECT_TRUE(ends_with(first.module, "platform_tests") ||
                ends_with(first.module, "platform_tests.exe"))
        << first.module;
    EXPECT_NE(first.address, 0U);
}

#ifdef GOLDEN_NAMED_FRAMES
TEST(CurrentBacktrace, StartsAtTheCallerOfTheMachinery) {
    backtrace_probe::Capture capture;
    backtrace_probe::failing_check(capture);
    const std::string first_line = capture.text.substr(0, capture.text.find('\n'));
    EXPECT_TRUE(first_line.starts_with("   0: backtrace_probe::failing_check(")) << capture.text;
    EXPECT_NE(capture.text.find("backtrace_test.cpp:" + std::to_string(capture.line) + "\n"),
              std::string::npos)
        << capture.text;
    for (const std::string_view left_out : {"raise(", "current_backtrace", "current_stack"}) {
        EXPECT_EQ(capture.text.find(left_out), std::string::npos) << left_out << capture.text;
    }
}

// A call through std::function passes through the library's invocation helpers: folded, with
// the lambda above them and this test below them.
TEST(CurrentBacktrace, FoldsTheStandardLibraryBetweenTestFrames) {
    backtrace_probe::Capture capture;
    const std::function<void()> call = [&capture] { backtrace_probe::failing_check(capture); };
    call();
    const std::string& text = capture.text;
    // The lambda inside the test body, however the compiler names it ("{lambda()#1}", "$_1").
    const auto lambda = text.find("FoldsTheStandardLibraryBetweenTestFrames_Test::TestBody()::");
    const auto folded = text.find(" standard-library frames\n");
    const auto test = text.find("FoldsTheStandardLibraryBetweenTestFrames_Test::TestBody()\n");
    ASSERT_NE(lambda, std::string::npos) << text;
    ASSERT_NE(folded, std::string::npos) << text;
    ASSERT_NE(test, std::string::npos) << text;
    EXPECT_LT(lambda, folded) << text;
    EXPECT_LT(folded, test) << text;
    EXPECT_EQ(text.find("std::_Function_handler"), std::string::npos) << text;
    EXPECT_EQ(text.find("std::__invoke"), std::string::npos) << text;
}
#endif

platform::StackFrame frame(std::string function, std::string file = {}, unsigned line = 0) {
    return {0x1234, std::move(function), std::move(file), line, "/lib/libexample.so"};
}

// The text of given frames, whatever names the system can read.
TEST(FormatBacktrace, LeavesOutMachineryAndFoldsStandardLibraryRuns) {
    const std::vector<platform::StackFrame> frames = {
        frame("lib::Failure::Failure(std::string)", "/src/lib.cpp", 3),
        frame("void lib::fail<int>(int)", "/src/lib.hpp", 9),
        frame("app::check(int)", "/src/app.cpp", 40),
        frame("std::_Function_handler<void (), app::test()::{lambda()#1}>::_M_invoke(std::_Any_"
              "data const&)"),
        frame("std::function<void ()>::operator()() const"),
        frame("void std::__invoke_impl<void>(std::__invoke_other, void (*&)())"),
        frame("app::test()", "/src/app.cpp", 50),
        frame("std::thread::_M_start()"),
        frame("lib::fail(int)", "/src/lib.cpp", 12),
        frame("start_thread"),
        frame(""),
    };
    constexpr std::array<std::string_view, 2> machinery = {"lib::Failure::Failure", "lib::fail"};
    EXPECT_EQ(platform::format_backtrace(frames, machinery),
              "   0: app::check(int)\n"
              "             at /src/app.cpp:40\n"
              "      ... 3 standard-library frames\n"
              "   4: app::test()\n"
              "             at /src/app.cpp:50\n"
              "   5: std::thread::_M_start()\n"
              "             in /lib/libexample.so\n"
              "   6: lib::fail(int)\n"
              "             at /src/lib.cpp:12\n"
              "   7: start_thread\n"
              "             in /lib/libexample.so\n"
              "   8: 0x1234 in /lib/libexample.so\n");
    // Nothing but machinery: all of it is shown rather than nothing.
    EXPECT_TRUE(platform::format_backtrace(std::span(frames).first(2), machinery)
                    .starts_with("   0: lib::Failure::Failure(std::string)\n"));
}

// Machinery by prefix at the top; the body's callers and the plumbing into the body counted at
// the bottom; without callers nothing is cut there.
TEST(FormatBacktrace, EndsAtTheBodyAndCountsTheFramesBelow) {
    const std::vector<platform::StackFrame> frames = {
        frame("void lib::assert_eq_msg<int, int>(int const&, int const&)", "/src/lib.hpp", 3),
        frame("lib::fail_step(std::string)", "/src/lib.cpp", 9),
        frame("app::check(int)", "/src/app.cpp", 40),
        frame("app::body()", "/src/app.cpp", 50),
        frame("std::function<void ()>::operator()() const"),
        frame("void std::__invoke_impl<void>(std::__invoke_other, void (*&)())"),
        frame("lib::(anonymous namespace)::call_body(lib::Entry const&)", "/src/run.cpp", 7),
        frame("lib::run()", "/src/run.cpp", 20),
        frame("start_thread"),
    };
    constexpr std::array<std::string_view, 2> machinery = {"lib::assert_*", "lib::fail*"};
    constexpr std::array<std::string_view, 1> callers = {"lib::(anonymous namespace)::call_body"};
    EXPECT_EQ(platform::format_backtrace(frames, {machinery, callers, " the body"}),
              "   0: app::check(int)\n"
              "             at /src/app.cpp:40\n"
              "   1: app::body()\n"
              "             at /src/app.cpp:50\n"
              "      ... 5 frames below the body\n");
    const std::string full = platform::format_backtrace(frames, {machinery, {}, " the body"});
    EXPECT_TRUE(full.starts_with("   0: app::check(int)\n")) << full;
    EXPECT_TRUE(full.ends_with("   6: start_thread\n             in /lib/libexample.so\n")) << full;
}

struct PathCase {
    const char* label;
    std::string_view demangled;
    std::string_view path;
};

class FunctionPath : public testing::TestWithParam<PathCase> {};

TEST_P(FunctionPath, IsTheQualifiedNameAlone) {
    EXPECT_EQ(platform::function_path(GetParam().demangled), GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(
    Names, FunctionPath,
    testing::Values(
        PathCase{"plain_c_name", "start_thread", "start_thread"},
        PathCase{"constructor", "runner::TestFailure::TestFailure(std::string, runner::Where)",
                 "runner::TestFailure::TestFailure"},
        PathCase{"template_with_return_type",
                 "void runner::assert_eq_msg<int, long>(int const&, long const&, "
                 "std::basic_string_view<char, std::char_traits<char> >)",
                 "runner::assert_eq_msg"},
        PathCase{"anonymous_namespace", "golden::(anonymous namespace)::run(int) const",
                 "golden::(anonymous namespace)::run"},
        PathCase{"lambda", "app::test()::{lambda()#1}::operator()() const",
                 "app::test::{lambda()#1}::operator()"},
        PathCase{"call_operator", "runner::DeclaredTest::operator()() const",
                 "runner::DeclaredTest::operator()"},
        PathCase{"shift_operator",
                 "std::ostream& std::operator<< <std::char_traits<char> >("
                 "std::ostream&, char const*)",
                 "std::operator<<"},
        PathCase{"clone_suffix", "app::work(int) [clone .cold]", "app::work"},
        PathCase{"abi_tag", "app::name[abi:cxx11]() const", "app::name"},
        PathCase{"class_template_member",
                 "std::_Function_handler<void (), app::test()::{lambda()#1}>::_M_invoke(std::_Any_"
                 "data const&)",
                 "std::_Function_handler::_M_invoke"}),
    [](const testing::TestParamInfo<PathCase>& row) { return std::string(row.param.label); });

}  // namespace
