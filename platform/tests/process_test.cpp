// Child processes: start failures, exit status, environment, working directory and the pipes.
#include "platform/process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

platform::ProcessSpec shell(const std::string& script) {
    return platform::ProcessSpec{"/bin/sh", {"-c", script}, {}, std::nullopt};
}

std::size_t open_descriptor_count() {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// A directory removed with everything in it when the test ends, passed or failed.
struct ScratchDir : platform::TempDir {
    ScratchDir() : platform::TempDir(platform::TempDir::create("platform_test_")) {}
};

struct ExitCase {
    const char* script;
    std::optional<int> exit_code;
    int signal;
};

TEST(RunAndCapture, ReportsExitStatusOrTheSignalThatEndedTheChild) {
    const ExitCase cases[] = {
        {"exit 0", 0, 0},
        {"exit 3", 3, 0},
        {"exit 255", 255, 0},
        {"kill -KILL $$", std::nullopt, SIGKILL},
        {"kill -TERM $$", std::nullopt, SIGTERM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const auto result = platform::run_and_capture(shell(c.script));
        EXPECT_EQ(result.exit_code, c.exit_code);
        EXPECT_EQ(result.signal, c.signal);
    }
}

TEST(RunAndCapture, StartFailuresThrowWithTheSystemError) {
    ScratchDir scratch;
    struct StartCase {
        const char* label;
        platform::ProcessSpec launch;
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
         {"/bin/sh", {"-c", "exit 0"}, {}, scratch.path() / "absent"},
         std::errc::no_such_file_or_directory},
        {"directory as program",
         {scratch.path().string(), {}, {}, std::nullopt},
         std::errc::permission_denied},
        {"NUL in argument",
         {"/bin/sh", {std::string("-c\0x", 4)}, {}, std::nullopt},
         std::errc::invalid_argument},
        {"'=' in variable name",
         {"/bin/sh", {}, {{"A=B", "c"}}, std::nullopt},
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

TEST(RunAndCapture, AppliesWorkingDirectory) {
    ScratchDir scratch;
    auto launch = shell("pwd -P");
    launch.working_dir = scratch.path();
    const auto result = platform::run_and_capture(launch);
    EXPECT_EQ(result.out, fs::canonical(scratch.path()).string() + "\n");
}

TEST(RunAndCapture, RelativeProgramResolvesAgainstParentDirectoryNotWorkingDirectory) {
    ScratchDir scratch;
    const fs::path script = scratch.path() / "prog.sh";
    {
        std::ofstream file(script);
        file << "#!/bin/sh\necho ran\n";
    }
    fs::permissions(script, fs::perms::owner_all);
    const fs::path cwd = fs::current_path();
    const fs::path relative = fs::relative(script, cwd);
    ASSERT_FALSE(relative.empty());
    ASSERT_NE(relative.string().find('/'), std::string::npos);
    // Deep enough that, resolved from here, the relative path's ".." steps stay below the scratch
    // directory and name nothing: only the parent's directory finds the script.
    fs::path deep = scratch.path();
    for (auto it = cwd.begin(); it != cwd.end(); ++it) {
        deep /= "d";
    }
    fs::create_directories(deep);
    ASSERT_FALSE(fs::exists(deep / relative));

    const auto result = platform::run_and_capture({relative.string(), {}, {}, deep});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, "ran\n");
}

TEST(RunAndCapture, EnvironmentOverridesReachOnlyTheChild) {
    const char* home = std::getenv("HOME");
    const char* path = std::getenv("PATH");
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(std::getenv("PLATFORM_TEST_ADDED"), nullptr);
    auto launch = shell(
        "printf '%s|%s|%s|' \"$PLATFORM_TEST_ADDED\" \"$HOME\" \"$PATH\"; env | grep -c '^HOME='");
    launch.env_overrides = {{"PLATFORM_TEST_ADDED", "first"},
                            {"HOME", "/replaced/home"},
                            {"PLATFORM_TEST_ADDED", "value with = and spaces"}};

    const auto result = platform::run_and_capture(launch);

    EXPECT_EQ(result.out, std::string("value with = and spaces|/replaced/home|") + path + "|1\n");
    EXPECT_EQ(std::getenv("PLATFORM_TEST_ADDED"), nullptr);
    const char* home_after = std::getenv("HOME");
    EXPECT_EQ(home == nullptr ? std::string("<unset>") : std::string(home),
              home_after == nullptr ? std::string("<unset>") : std::string(home_after));
}

// Sets variables in this process for one scope and removes them again.
class ScopedParentEnv {
  public:
    explicit ScopedParentEnv(std::vector<std::pair<std::string, std::string>> vars)
        : vars_(std::move(vars)) {
        for (const auto& [name, value] : vars_) {
            EXPECT_EQ(std::getenv(name.c_str()), nullptr) << name << " is set already";
            ::setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ~ScopedParentEnv() {
        for (const auto& [name, value] : vars_) {
            ::unsetenv(name.c_str());
        }
    }
    ScopedParentEnv(const ScopedParentEnv&) = delete;
    ScopedParentEnv& operator=(const ScopedParentEnv&) = delete;

  private:
    std::vector<std::pair<std::string, std::string>> vars_;
};

// An override replaces the variable of exactly its name: names that share a beginning with it
// (either way round) and values that mention it pass through unchanged.
TEST(RunAndCapture, OverridesLeaveLookAlikeNamesAlone) {
    const ScopedParentEnv parent({{"HOMEX", "homex"},
                                  {"HOME_", "home underscore"},
                                  {"HOM", "hom"},
                                  {"KESH_HOME_EXTRA", "extra"},
                                  {"USERPROFILE2", "profile two"},
                                  {"PLATFORM_TEST_MENTIONS", "HOME=/not/an/override"}});
    auto launch = shell("env");
    launch.env_overrides = {
        {"HOME", "/sandbox"}, {"USERPROFILE", "/sandbox"}, {"KESH_HOME", "/sandbox/.kesh"}};

    const auto result = platform::run_and_capture(launch);

    const std::set<std::string> names = {"HOM",         "HOME",         "HOMEX",
                                         "HOME_",       "KESH_HOME",    "KESH_HOME_EXTRA",
                                         "USERPROFILE", "USERPROFILE2", "PLATFORM_TEST_MENTIONS"};
    std::vector<std::string> seen;
    std::istringstream lines{std::string(result.out.view())};
    for (std::string line; std::getline(lines, line);) {
        if (names.contains(line.substr(0, line.find('=')))) {
            seen.push_back(line);
        }
    }
    std::sort(seen.begin(), seen.end());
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
    EXPECT_EQ(seen, expected);
}

TEST(RunAndCapture, StandardInputIsEmpty) {
    const auto result = platform::run_and_capture(shell("cat; echo end"));
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, "end\n");
}

TEST(RunAndCapture, KeepsEveryByteOfBothStreams) {
    const auto result =
        platform::run_and_capture(shell("printf 'a\\000b\\377\\r\\n'; printf '\\377A\\000' >&2"));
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
        const std::string script = "seq 1 3000000 | head -c " + std::to_string(size) +
                                   "; seq 1 3000000 | head -c " + std::to_string(size) + " >&2";
        const auto result = platform::run_and_capture(shell(script));
        const std::string_view expected = std::string_view(numbers).substr(0, size);
        ASSERT_EQ(result.out.size(), size);
        EXPECT_TRUE(result.out.view() == expected) << "stdout differs at size " << size;
        EXPECT_TRUE(result.err.view() == expected) << "stderr differs at size " << size;
    }
}

TEST(RunAndCapture, DrainsBothPipesWhenTheChildFloodsThemAtOnce) {
    constexpr std::size_t size = std::size_t{32} * 1024 * 1024;
    const std::string n = std::to_string(size);
    const auto result =
        platform::run_and_capture(shell("head -c " + n + " /dev/zero | tr '\\0' e >&2 & head -c " +
                                        n + " /dev/zero | tr '\\0' o; wait"));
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
            auto launch = shell("printf %s \"$PLATFORM_TEST_OWNER\"");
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
    const auto count_fds = shell("set -- /proc/self/fd/*; echo $#");
    const std::string alone(platform::run_and_capture(count_fds).out.view());
    ASSERT_FALSE(alone.empty());

    std::atomic<bool> stop{false};
    std::thread busy([&stop] {
        while (!stop.load()) {
            platform::run_and_capture(shell("cat"));
        }
    });
    int differing = 0;
    for (int i = 0; i < 100; ++i) {
        if (platform::run_and_capture(count_fds).out != alone) {
            ++differing;
        }
    }
    stop = true;
    busy.join();
    EXPECT_EQ(differing, 0);
}

// The child gets exactly its three streams, whatever this process holds without close-on-exec.
TEST(RunAndCapture, ChildGetsOnlyItsStandardStreams) {
    const int inherited = ::open("/dev/null", O_RDONLY);  // no O_CLOEXEC, as an inherited one
    ASSERT_GE(inherited, 3);
    const auto result = platform::run_and_capture(shell("ls /proc/self/fd"));
    ::close(inherited);
    // The listing itself opens one more descriptor, the directory it reads.
    EXPECT_LE(result.out.size(), std::string_view("0\n1\n2\n3\n").size()) << result.out;
    EXPECT_TRUE(result.out.view().starts_with("0\n1\n2\n")) << result.out;
}

// True once `pid` is gone (or a zombie about to be reaped by whoever adopted it).
bool process_ends(pid_t pid) {
    for (int i = 0; i < 500; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const auto close_paren = text.rfind(')');
        if (!stat || close_paren == std::string::npos || text.substr(close_paren + 2, 1) == "Z") {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

pid_t first_number(std::string_view text) {
    return static_cast<pid_t>(std::atol(std::string(text).c_str()));
}

// What a tool leaves behind: in its group, ended at its exit; outside it, waited for no longer
// than the grace period; a run past its time limit is ended with all it started.
TEST(RunAndCapture, EndsWhatTheChildLeftAndBoundsTheWaitForItsOutput) {
    auto in_group = shell("sleep 30 & echo $!");
    in_group.output_grace = std::chrono::seconds(30);
    const auto left = platform::run_and_capture(in_group);
    EXPECT_EQ(left.exit_code, 0);
    EXPECT_FALSE(left.output_left_open);
    EXPECT_TRUE(process_ends(first_number(left.out))) << "the background child still runs";

    // The escaped process names itself only once it has left the group.
    ScratchDir scratch;
    auto escaped = shell("f=" + (scratch.path() / "pid").string() +
                         "; setsid sh -c 'echo $$ > '$f'; exec sleep 30' &"
                         " while [ ! -s $f ]; do sleep 0.01; done; cat $f; echo partial >&2");
    escaped.output_grace = std::chrono::milliseconds(50);
    const auto open = platform::run_and_capture(escaped);
    const pid_t escaped_pid = first_number(open.out);
    ASSERT_GT(escaped_pid, 0);
    ::kill(escaped_pid, SIGKILL);
    EXPECT_EQ(open.exit_code, 0);
    EXPECT_TRUE(open.output_left_open);
    EXPECT_EQ(open.err, "partial\n");

    auto endless = shell("sleep 30 & echo $!; wait");
    endless.time_limit = std::chrono::milliseconds(100);
    const auto timed = platform::run_and_capture(endless);
    EXPECT_TRUE(timed.timed_out);
    EXPECT_EQ(timed.exit_code, std::nullopt);
    EXPECT_EQ(timed.signal, SIGKILL);
    EXPECT_TRUE(process_ends(first_number(timed.out))) << "the tool's child still runs";
}

// Cancelling ends the runs in progress and refuses later ones; it lasts for the process, so it is
// tried in a child process of the test.
TEST(RunAndCaptureDeathTest, CancelEndsRunsInProgressAndRefusesNewOnes) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto cancel_and_report = [] {
        std::atomic<bool> canceled_in_progress{false};
        std::thread running([&] {
            try {
                platform::run_and_capture(shell("sleep 30"));
            } catch (const std::system_error& error) {
                canceled_in_progress = error.code() == std::errc::operation_canceled;
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        platform::cancel_all_runs();
        running.join();
        bool refused = false;
        try {
            platform::run_and_capture(shell("exit 0"));
        } catch (const std::system_error& error) {
            refused = error.code() == std::errc::operation_canceled;
        }
        std::exit(canceled_in_progress && refused ? 0 : 1);
    };
    EXPECT_EXIT(cancel_and_report(), ::testing::ExitedWithCode(0), "");
}

TEST(RunAndCapture, LeavesNoDescriptorsOpen) {
    const std::size_t before = open_descriptor_count();
    for (int i = 0; i < 50; ++i) {
        platform::run_and_capture(shell("echo out; echo err >&2"));
        EXPECT_THROW(platform::run_and_capture({"/no/such/prog", {}, {}, std::nullopt}),
                     std::system_error);
    }
    EXPECT_EQ(open_descriptor_count(), before);
}

}  // namespace
