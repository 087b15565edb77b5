// Child processes, Windows facts: exit codes as signed 32-bit statuses, variable names without
// case, inherited handles, and output held by a process outside the run's job.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.hpp"
#include "test_support.hpp"

namespace {

using platform_test::child;

// A crash status such as 0xC0000005 is the exit code, read as a signed 32-bit number.
TEST(RunAndCaptureWindows, ExitCodeIsTheWholeStatusAsASigned32BitNumber) {
    const std::pair<const char*, int> cases[] = {
        {"0xC0000005", -1073741819}, {"0xFFFFFFFF", -1}, {"0x80000000", INT_MIN}, {"256", 256}};
    for (const auto& [status, code] : cases) {
        SCOPED_TRACE(status);
        const auto result = platform::run_and_capture(child({"exit", status}));
        EXPECT_EQ(result.exit_code, code);
        EXPECT_EQ(result.signal, 0);
    }
}

std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Names differ from each other only beyond case on Windows: an override replaces the parent's
// variable whatever the case of either name, the last override of a name wins, and every other
// variable of the parent reaches the child unchanged.
TEST(RunAndCaptureWindows, OverridesReplaceVariablesWhateverTheCaseAndRemoveNothing) {
    const platform_test::ScopedEnv parent(
        {{"Kesh_Home", "C:\\old\\kesh"}, {"platform_test_case", "parent"}, {"KESH_HOMEX", "x"}});
    auto launch = child({"environ"});
    launch.env_overrides = {{"KESH_HOME", "C:\\sandbox\\.kesh"},
                            {"PLATFORM_TEST_CASE", "first"},
                            {"Platform_Test_Case", "last"}};

    const auto result = platform::run_and_capture(launch);

    std::vector<std::string> kesh;
    std::vector<std::string> test_case;
    const std::vector<std::string> child_lines = lines_of(result.out);
    for (const auto& line : child_lines) {
        const std::string name = lower(line.substr(0, line.find('=', 1)));
        if (name == "kesh_home") {
            kesh.push_back(line);
        } else if (name == "platform_test_case") {
            test_case.push_back(line);
        }
    }
    EXPECT_EQ(kesh, std::vector<std::string>{"KESH_HOME=C:\\sandbox\\.kesh"});
    ASSERT_EQ(test_case.size(), 1U) << result.out;
    EXPECT_TRUE(test_case[0].ends_with("=last")) << test_case[0];

    const auto parent_lines = lines_of(platform::run_and_capture(child({"environ"})).out);
    const std::set<std::string> in_child(child_lines.begin(), child_lines.end());
    for (const auto& line : parent_lines) {
        const std::string name = lower(line.substr(0, line.find('=', 1)));
        if (name != "kesh_home" && name != "platform_test_case") {
            EXPECT_TRUE(in_child.contains(line)) << line << " did not reach the child";
        }
    }
}

// An inheritable handle of this process, such as one another part of a program opened, stays out
// of the child: it gets its three standard handles and nothing else.
TEST(RunAndCaptureWindows, ChildInheritsOnlyItsStandardHandles) {
    const std::string alone(platform::run_and_capture(child({"descriptors"})).out.view());
    platform_test::ScratchDir scratch;
    const auto marker = scratch.path() / "marker";
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    const HANDLE held = CreateFileW(marker.c_str(), GENERIC_READ | GENERIC_WRITE, 0, &inheritable,
                                    CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const auto value = std::to_string(reinterpret_cast<std::uintptr_t>(held));
    const auto result = platform::run_and_capture(child({"handle", value, "descriptors"}));
    CloseHandle(held);
    const std::string_view out = result.out.view();
    const auto first_line_end = out.find('\n');
    ASSERT_NE(first_line_end, std::string_view::npos) << out;
    EXPECT_EQ(out.substr(0, first_line_end).find("marker"), std::string_view::npos)
        << "the child holds " << out.substr(0, first_line_end);
    EXPECT_EQ(out.substr(first_line_end + 1), alone);
    // Standard input (the null device), output and error; the rest is the child's own.
    const auto kinds = lines_of(alone);
    EXPECT_EQ(std::count_if(kinds.begin(), kinds.end(),
                            [](const std::string& line) { return line == "pipe"; }),
              2)
        << alone;
}

// A process outside the run's job that holds the output is waited for no longer than the grace
// period; what came until then is kept. The child hands copies of its output handles to such a
// process, the way a tool could through a service.
TEST(RunAndCaptureWindows, OutputHeldOutsideTheJobIsWaitedForOnlyTheGracePeriod) {
    platform_test::ScratchDir scratch;
    const std::string file = platform_test::text_of(scratch.path() / "holder");
    std::thread holder([file] {
        platform::run_and_capture(child({"pid-file", file, "sleep-ms", "30000"}));
    });
    const std::int64_t holder_pid = platform_test::wait_for_pid_file(file);
    if (holder_pid == 0) {
        holder.join();
        FAIL() << "the holder did not start";
    }
    auto handing = child({"hand-to", std::to_string(holder_pid), "err", "partial\\n"});
    handing.output_grace = std::chrono::milliseconds(50);
    const auto open = platform::run_and_capture(handing);
    platform_test::kill_process(holder_pid);
    holder.join();
    EXPECT_EQ(open.exit_code, 0) << open.err;
    EXPECT_TRUE(open.output_left_open);
    EXPECT_EQ(open.err, "partial\n");
}

}  // namespace
