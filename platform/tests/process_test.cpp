// Child processes on every system: start failures, exit codes, arguments, environment, working
// directory, the pipes, what a child may inherit, what it leaves behind, and cancellation.
#include "platform/process.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#endif

#include "platform/environment.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using platform_test::child;
using platform_test::ScratchDir;
using platform_test::text_of;

// The lines of a child's `environ` whose names are among `names`, sorted.
std::vector<std::string> entries_named(std::string_view listing,
                                       const std::set<std::string>& names) {
    std::vector<std::string> seen;
    std::istringstream lines{std::string(listing)};
    for (std::string line; std::getline(lines, line);) {
        if (names.contains(line.substr(0, line.find('=')))) {
            seen.push_back(line);
        }
    }
    std::sort(seen.begin(), seen.end());
    return seen;
}

TEST(RunAndCapture, ReportsTheExitCode) {
    for (const int code : {0, 3, 255}) {
        SCOPED_TRACE(code);
        const auto result = platform::run_and_capture(child({"exit", std::to_string(code)}));
        EXPECT_EQ(result.exit_code, code);
        EXPECT_EQ(result.signal, 0);
        EXPECT_FALSE(result.timed_out);
    }
}

TEST(RunAndCapture, StartFailuresThrowWithTheSystemError) {
    ScratchDir scratch;
    const std::string program = text_of(platform_test::child_program());
    struct StartCase {
        const char* label;
        platform::ProcessLaunch launch;
        std::errc expected;
    };
    const StartCase cases[] = {
        {"missing path",
         {"/no/such/dir/prog", {}, {}, std::nullopt},
         std::errc::no_such_file_or_directory},
        {"missing name on PATH",
         {"no-such-program-f3k9q", {}, {}, std::nullopt},
         std::errc::no_such_file_or_directory},
        {"empty program", {"", {}, {}, std::nullopt}, std::errc::no_such_file_or_directory},
        {"missing working directory",
         {program, {"exit", "0"}, {}, scratch.path() / "absent"},
         std::errc::no_such_file_or_directory},
        {"directory as program",
         {text_of(scratch.path()), {}, {}, std::nullopt},
         std::errc::permission_denied},
        {"NUL in argument",
         {program, {std::string("out\0x", 5)}, {}, std::nullopt},
         std::errc::invalid_argument},
        {"NUL in working directory",
         {program, {"exit", "0"}, {}, scratch.path() / std::string("a\0b", 3)},
         std::errc::invalid_argument},
        {"'=' in variable name",
         {program, {}, {{"A=B", "c"}}, std::nullopt},
         std::errc::invalid_argument},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            platform::run_and_capture(c.launch);
            ADD_FAILURE() << "expected a start failure";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code(), std::make_error_code(c.expected)) << e.what();
        }
    }
}

// What the child's own parser gives back is what was asked for: blanks, quotes, backslashes
// before quotes and at the end, empty arguments and characters a shell would expand.
TEST(RunAndCapture, ArgumentsReachTheChildExactlyAsGiven) {
    const std::vector<std::string> given = {
        "plain",
        "two words",
        "",
        " leading and trailing ",
        "tab\there",
        "new\nline",
        "quote\"inside",
        "\"",
        "\"\"",
        "ends with a backslash\\",
        "two backslashes\\\\",
        "backslash before a quote\\\"",
        "\\\\server\\share\\",
        "a\\\\\"b",
        "middle\\back\\slashes",
        "*.txt",
        "%PATH% $HOME ^&|<>",
        "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
        "",
    };
    std::vector<std::string> args = {"args"};
    args.insert(args.end(), given.begin(), given.end());
    const auto result = platform::run_and_capture(child(args));
    ASSERT_EQ(result.exit_code, 0) << result.err;
    std::vector<std::string> seen;
    std::string_view rest = result.out.view();
    while (!rest.empty()) {
        const auto end = rest.find('\0');
        ASSERT_NE(end, std::string_view::npos) << result.out;
        seen.emplace_back(rest.substr(0, end));
        rest.remove_prefix(end + 1);
    }
    EXPECT_EQ(seen, given);
}

TEST(RunAndCapture, AppliesWorkingDirectory) {
    ScratchDir scratch;
    auto launch = child({"cwd"});
    launch.working_dir = scratch.path();
    const auto result = platform::run_and_capture(launch);
    EXPECT_EQ(result.out, text_of(fs::canonical(scratch.path())) + "\n");
}

// Restores this process's working directory when the test ends, passed or failed.
class WorkingDirectory {
  public:
    explicit WorkingDirectory(const fs::path& path) : previous_(fs::current_path()) {
        fs::current_path(path);
    }
    ~WorkingDirectory() { fs::current_path(previous_); }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

  private:
    fs::path previous_;
};

TEST(RunAndCapture, RelativeProgramResolvesAgainstParentDirectoryNotWorkingDirectory) {
    ScratchDir scratch;
    const fs::path relative =
        fs::path("bin") / ("prog" + platform_test::child_program().extension().string());
    fs::create_directories(scratch.path() / "bin");
    fs::create_directories(scratch.path() / "elsewhere");
    fs::copy_file(platform_test::child_program(), scratch.path() / relative);
    const WorkingDirectory here(scratch.path());
    // Only the parent's directory has bin/prog; the child's has none.
    ASSERT_FALSE(fs::exists(scratch.path() / "elsewhere" / relative));

    const auto result = platform::run_and_capture(
        {text_of(relative), {"out", "ran\\n"}, {}, scratch.path() / "elsewhere"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, "ran\n");
}

TEST(RunAndCapture, EnvironmentOverridesReachOnlyTheChild) {
    const std::optional<std::string> home = platform::get_env("HOME");
    const std::optional<std::string> path = platform::get_env("PATH");
    ASSERT_TRUE(path.has_value());
    ASSERT_EQ(platform::get_env("PLATFORM_TEST_ADDED"), std::nullopt);
    auto launch = child({"getenv", "PLATFORM_TEST_ADDED", "out", "|", "getenv", "HOME", "out", "|",
                         "getenv", "PATH", "out", "|\\n", "environ"});
    launch.env_overrides = {{"PLATFORM_TEST_ADDED", "first"},
                            {"HOME", "/replaced/home"},
                            {"PLATFORM_TEST_ADDED", "value with = and spaces"}};

    const auto result = platform::run_and_capture(launch);

    const std::string values = "value with = and spaces|/replaced/home|" + *path + "|\n";
    ASSERT_TRUE(result.out.starts_with(values)) << result.out;
    EXPECT_EQ(entries_named(result.out.view().substr(values.size()), {"HOME"}),
              std::vector<std::string>{"HOME=/replaced/home"});
    EXPECT_EQ(platform::get_env("PLATFORM_TEST_ADDED"), std::nullopt);
    EXPECT_EQ(platform::get_env("HOME"), home);
}

// An override replaces the variable of exactly its name: names that share a beginning with it
// (either way round) and values that mention it pass through unchanged.
TEST(RunAndCapture, OverridesLeaveLookAlikeNamesAlone) {
    const platform_test::ScopedEnv parent({{"HOMEX", "homex"},
                                           {"HOME_", "home underscore"},
                                           {"HOM", "hom"},
                                           {"KESH_HOME_EXTRA", "extra"},
                                           {"USERPROFILE2", "profile two"},
                                           {"PLATFORM_TEST_MENTIONS", "HOME=/not/an/override"}});
    auto launch = child({"environ"});
    launch.env_overrides = {
        {"HOME", "/sandbox"}, {"USERPROFILE", "/sandbox"}, {"KESH_HOME", "/sandbox/.kesh"}};

    const auto result = platform::run_and_capture(launch);

    const std::vector<std::string> expected = {
        "HOM=hom",
        "HOME=/sandbox",
        "HOMEX=homex",
        "HOME_=home underscore",
        "KESH_HOME=/sandbox/.kesh",
        "KESH_HOME_EXTRA=extra",
        "PLATFORM_TEST_MENTIONS=HOME=/not/an/override",
        "USERPROFILE2=profile two",
        "USERPROFILE=/sandbox",
    };
    EXPECT_EQ(
        entries_named(result.out, {"HOM", "HOME", "HOMEX", "HOME_", "KESH_HOME", "KESH_HOME_EXTRA",
                                   "USERPROFILE", "USERPROFILE2", "PLATFORM_TEST_MENTIONS"}),
        expected);
}

TEST(RunAndCapture, StandardInputIsEmpty) {
    const auto result = platform::run_and_capture(child({"stdin", "out", "end\\n"}));
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, "end\n");
}

TEST(RunAndCapture, KeepsEveryByteOfBothStreams) {
    const auto result =
        platform::run_and_capture(child({"out", "a\\0b\\xff\\r\\n", "err", "\\xffA\\0"}));
    EXPECT_EQ(result.out, std::string("a\0b\xff\r\n", 6));
    EXPECT_EQ(result.err, std::string("\xff"
                                      "A\0",
                                      3));
}

// Every byte in its place, whatever the size: around the first buffer's end, the move from the
// heap into a mapping, and the mapping's growth. The text is numbered lines, so a block copied
// to the wrong place or twice shows.
TEST(RunAndCapture, KeepsEveryByteInOrderAcrossTheStorageGrowthSteps) {
    std::string numbers;
    for (int i = 1; numbers.size() < std::size_t{10} * 1024 * 1024; ++i) {
        numbers += std::to_string(i);
        numbers += '\n';
    }
    const std::size_t kib = 1024;
    const std::size_t sizes[] = {0,
                                 1,
                                 4 * kib,
                                 4 * kib + 1,
                                 256 * kib,
                                 256 * kib + 1,
                                 4096 * kib,
                                 4096 * kib + 1,
                                 numbers.size()};
    for (const std::size_t size : sizes) {
        const std::string n = std::to_string(size);
        const auto result =
            platform::run_and_capture(child({"numbers", "out", n, "numbers", "err", n}));
        const std::string_view expected = std::string_view(numbers).substr(0, size);
        ASSERT_EQ(result.out.size(), size);
        EXPECT_TRUE(result.out.view() == expected) << "stdout differs at size " << size;
        EXPECT_TRUE(result.err.view() == expected) << "stderr differs at size " << size;
    }
}

TEST(RunAndCapture, DrainsBothPipesWhenTheChildFloodsThemAtOnce) {
    constexpr std::size_t size = std::size_t{32} * 1024 * 1024;
    const auto result = platform::run_and_capture(child({"flood", std::to_string(size)}));
    EXPECT_EQ(result.exit_code, 0);
    ASSERT_EQ(result.out.size(), size);
    ASSERT_EQ(result.err.size(), size);
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), 'o'), static_cast<long>(size));
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), 'e'), static_cast<long>(size));
}

TEST(RunAndCapture, ConcurrentRunsEachSeeTheirOwnEnvironment) {
    constexpr int runs = 25;
    auto run_many = [](const std::string& value, int& mismatches) {
        for (int i = 0; i < runs; ++i) {
            auto launch = child({"getenv", "PLATFORM_TEST_OWNER"});
            launch.env_overrides = {{"PLATFORM_TEST_OWNER", value}};
            if (platform::run_and_capture(launch).out != value) {
                ++mismatches;
            }
        }
    };
    int mismatches_a = 0;
    int mismatches_b = 0;
    std::thread a(run_many, "alpha", std::ref(mismatches_a));
    std::thread b(run_many, "beta", std::ref(mismatches_b));
    a.join();
    b.join();
    EXPECT_EQ(mismatches_a, 0);
    EXPECT_EQ(mismatches_b, 0);
}

// A pipe end leaked into a child started by another thread would keep that thread's child from
// ever seeing the end of its input or output.
TEST(RunAndCapture, ChildrenInheritNoPipeEndsOfConcurrentRuns) {
    const auto descriptors = child({"descriptors"});
    const std::string alone(platform::run_and_capture(descriptors).out.view());
    ASSERT_FALSE(alone.empty());

    std::atomic<bool> stop{false};
    std::thread busy([&stop] {
        while (!stop.load()) {
            platform::run_and_capture(child({"stdin"}));
        }
    });
    int differing = 0;
    // Under wine a start costs tens of milliseconds of the machine: fewer runs of the same race.
#ifdef _WIN32
    constexpr int kRuns = 30;
#else
    constexpr int kRuns = 100;
#endif
    for (int i = 0; i < kRuns; ++i) {
        if (platform::run_and_capture(descriptors).out != alone) {
            ++differing;
        }
    }
    stop = true;
    busy.join();
    EXPECT_EQ(differing, 0);
}

// What a tool leaves behind in its group (its job on Windows) is ended at its exit, and a run
// past its time limit is ended with everything it started. The grandchild holds the output
// pipes, so one left running would also keep the run waiting.
TEST(RunAndCapture, EndsWhatTheChildLeftAndWhatARunPastItsLimitStarted) {
    ScratchDir scratch;
    const std::string left_file = text_of(scratch.path() / "left");
    auto in_group = child({"spawn-sleeper", left_file});
    in_group.output_grace = std::chrono::seconds(30);
    const auto left = platform::run_and_capture(in_group);
    EXPECT_EQ(left.exit_code, 0) << left.err;
    EXPECT_FALSE(left.output_left_open);
    const std::int64_t left_pid = platform_test::wait_for_pid_file(left_file);
    ASSERT_GT(left_pid, 0);
    EXPECT_TRUE(platform_test::process_ends(left_pid)) << "the grandchild still runs";

    // Long enough for the child to start its grandchild first, even where starts are slow.
    const std::string timed_file = text_of(scratch.path() / "timed");
    auto endless = child({"spawn-sleeper", timed_file, "sleep-ms", "30000"});
    endless.time_limit = std::chrono::seconds(2);
    const auto timed = platform::run_and_capture(endless);
    EXPECT_TRUE(timed.timed_out);
#ifndef _WIN32
    EXPECT_EQ(timed.exit_code, std::nullopt);
    EXPECT_EQ(timed.signal, SIGKILL);
#endif
    const std::int64_t timed_pid = platform_test::wait_for_pid_file(timed_file);
    ASSERT_GT(timed_pid, 0) << "the child did not start its grandchild within the limit";
    EXPECT_TRUE(platform_test::process_ends(timed_pid)) << "the tool's child still runs";
}

// Cancelling ends the children in progress with everything they started, reports each as cancelled
// (never as a child that was killed) and refuses later ones. It lasts for the process, so it is
// tried in a child process of the test.
TEST(RunAndCaptureDeathTest, CancelEndsRunsInProgressWithAllTheyStartedAndRefusesNewOnes) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto cancel_and_report = [] {
        constexpr int count = 3;
        std::atomic<int> canceled_in_progress{0};
        bool all_ended = true;
        bool refused = false;
        {
            const ScratchDir scratch;
            const auto file = [&scratch](const char* who, int i) {
                return text_of(scratch.path() / (who + std::to_string(i)));
            };
            std::vector<std::thread> running;
            for (int i = 0; i < count; ++i) {
                auto launch = child({"pid-file", file("child", i), "spawn-sleeper",
                                     file("grandchild", i), "sleep-ms", "30000"});
                running.emplace_back([&canceled_in_progress, launch] {
                    try {
                        platform::run_and_capture(launch);
                    } catch (const std::system_error& error) {
                        if (error.code() == std::errc::operation_canceled) {
                            ++canceled_in_progress;
                        }
                    }
                });
            }
            std::vector<std::int64_t> started;
            for (int i = 0; i < count; ++i) {
                started.push_back(platform_test::wait_for_pid_file(file("grandchild", i)));
                started.push_back(platform_test::wait_for_pid_file(file("child", i)));
            }
            platform::cancel_all_children();
            // Before the threads are joined: a child that was not ended would still be sleeping.
            for (const std::int64_t pid : started) {
                all_ended = all_ended && pid > 0 && platform_test::process_ends(pid);
            }
            for (auto& thread : running) {
                thread.join();
            }
            try {
                platform::run_and_capture(child({"exit", "0"}));
            } catch (const std::system_error& error) {
                refused = error.code() == std::errc::operation_canceled;
            }
        }
        std::cerr << "cancelled " << canceled_in_progress << " of " << count << ", refused "
                  << refused << ", children and grandchildren ended " << all_ended << '\n';
        std::exit(canceled_in_progress == count && refused && all_ended ? 0 : 1);
    };
    EXPECT_EXIT(cancel_and_report(), ::testing::ExitedWithCode(0), "");
}

TEST(RunAndCapture, LeavesNoDescriptorsOpen) {
    const auto run_and_fail = [] {
        platform::run_and_capture(child({"out", "out\\n", "err", "err\\n"}));
        EXPECT_THROW(platform::run_and_capture({"/no/such/prog", {}, {}, std::nullopt}),
                     std::system_error);
    };
#ifdef _WIN32
    // The system keeps a few handles of its own from the first start and the first failure on.
    run_and_fail();
#endif
    const std::size_t before = platform_test::open_handle_count();
    for (int i = 0; i < 50; ++i) {
        run_and_fail();
    }
#ifdef _WIN32
    // The C++ runtime's locks make an event of their own the first time they are contended, at
    // moments no test chooses; a handle left by every run would show fifty times over.
    EXPECT_LE(platform_test::open_handle_count(), before + 5);
#else
    EXPECT_EQ(platform_test::open_handle_count(), before);
#endif
}

}  // namespace
