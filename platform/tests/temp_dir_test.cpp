// Unique private directories under the temporary directory.
#include "platform/temp_dir.hpp"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <latch>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/file.hpp"
#include "platform/temp_registry.hpp"
#include "platform/tree_removal.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;

// The same directory; Windows paths of a directory may end in a separator.
::testing::AssertionResult same_directory(const fs::path& made, const fs::path& expected) {
#ifdef _WIN32
    if ((made / "").lexically_normal() == (expected / "").lexically_normal()) {
#else
    if (made == expected) {
#endif
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << made << " is not " << expected;
}

bool is_alphanumeric(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

TEST(CreateUniqueTempDir, PrefixSixAlphanumericsOwnerOnlyAndDistinct) {
    const fs::path first = platform::create_unique_temp_dir(".tmp");
    const fs::path second = platform::create_unique_temp_dir(".tmp");
    for (const auto& dir : {first, second}) {
        SCOPED_TRACE(dir.string());
        EXPECT_TRUE(same_directory(dir.parent_path(), fs::temp_directory_path()));
        const std::string name = dir.filename().string();
        ASSERT_EQ(name.size(), 10U);
        EXPECT_EQ(name.substr(0, 4), ".tmp");
        for (const char c : name.substr(4)) {
            EXPECT_TRUE(is_alphanumeric(c)) << c;
        }
        EXPECT_TRUE(fs::is_directory(dir));
        EXPECT_TRUE(fs::is_empty(dir));
#ifndef _WIN32
        // Windows: the temporary directory's own default security, which is the user's alone.
        struct stat info {};
        ASSERT_EQ(stat(dir.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777U, 0700U);
#endif
    }
    EXPECT_NE(first, second);
    fs::remove(first);
    fs::remove(second);
}

// The first variable set (and, on POSIX, not empty) names the temporary directory; a relative
// one is made absolute, so nothing handed on (a tool's HOME) depends on the working directory.
// POSIX: TEST_TMPDIR, TMPDIR, TMP, TEMP, TEMPDIR, and the system default when none is.
// Windows: TEST_TMPDIR, TMP, TEMP, USERPROFILE (then the Windows directory).
TEST(CreateUniqueTempDir, ARelativeTemporaryDirectoryIsMadeAbsolute) {
    const fs::path scratch = platform::create_unique_temp_dir("temp_base_test_");
    const fs::path previous_cwd = fs::current_path();
    fs::current_path(scratch);
    for (const char* dir : {"rel", "a", "b", "c"}) {
        fs::create_directory(dir);
    }
    struct BaseCase {
        std::vector<std::pair<std::string, std::optional<std::string>>> vars;
        fs::path base;
    };
    const std::optional<std::string> unset;
#ifdef _WIN32
    const BaseCase cases[] = {
        {{{"TMP", "rel"}, {"TEMP", "rel"}}, scratch / "rel"},
        {{{"TMP", "a"}, {"TEMP", "b"}}, scratch / "a"},
        {{{"TMP", ""}, {"TEMP", "b"}}, scratch / "b"},
        {{{"TMP", unset}, {"TEMP", ""}, {"USERPROFILE", "c"}}, scratch / "c"},
        {{{"TEST_TMPDIR", "c"}, {"TMP", "a"}, {"TEMP", "b"}}, scratch / "c"},
        {{{"TEST_TMPDIR", ""}, {"TMP", "a"}, {"TEMP", "b"}}, scratch / "a"},
    };
#else
    const BaseCase cases[] = {
        {{{"TMPDIR", ""}, {"TMP", unset}, {"TEMP", unset}, {"TEMPDIR", unset}}, "/tmp"},
        {{{"TMPDIR", "rel"}, {"TMP", unset}, {"TEMP", unset}, {"TEMPDIR", unset}}, scratch / "rel"},
        {{{"TMPDIR", "rel"}, {"TMP", "a"}, {"TEMP", "b"}, {"TEMPDIR", "c"}}, scratch / "rel"},
        {{{"TMPDIR", unset}, {"TMP", "a"}, {"TEMP", "b"}, {"TEMPDIR", "c"}}, scratch / "a"},
        {{{"TMPDIR", ""}, {"TMP", "a"}, {"TEMP", "b"}, {"TEMPDIR", unset}}, scratch / "a"},
        {{{"TMPDIR", unset}, {"TMP", unset}, {"TEMP", "b"}, {"TEMPDIR", "c"}}, scratch / "b"},
        {{{"TMPDIR", unset}, {"TMP", ""}, {"TEMP", unset}, {"TEMPDIR", "c"}}, scratch / "c"},
        // A test engine's scratch space for the test comes first.
        {{{"TEST_TMPDIR", "c"}, {"TMPDIR", "rel"}, {"TMP", "a"}}, scratch / "c"},
        {{{"TEST_TMPDIR", ""}, {"TMPDIR", "rel"}, {"TMP", "a"}}, scratch / "rel"},
    };
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base.string());
        const platform_test::ScopedEnv vars(c.vars);
        const fs::path made = platform::create_unique_temp_dir(".tmp");
        EXPECT_TRUE(made.is_absolute()) << made;
        EXPECT_TRUE(same_directory(made.parent_path(), c.base));
        fs::remove(made);
    }
    fs::current_path(previous_cwd);
    fs::remove_all(scratch);
}

// A temporary directory far past 260 characters (a Windows user's long TEMP): homes are made in
// it, files written deep inside them, and the whole tree removed, without an error.
TEST(CreateUniqueTempDir, ALongTemporaryDirectoryServesAndGoesEntirely) {
    const fs::path scratch = platform::create_unique_temp_dir("temp_long_test_");
    fs::path base = scratch;
    for (int level = 0; level < 7; ++level) {
#ifdef _WIN32
        const platform_test::ScopedEnv vars({{"TMP", base.string()}, {"TEMP", base.string()}});
#else
        const platform_test::ScopedEnv vars({{"TMPDIR", base.string()}});
#endif
        base = platform::create_unique_temp_dir(std::string(40, 'd'));
    }
    EXPECT_GT(base.native().size(), 300U) << base;
    std::FILE* file = platform::open_file(base / "live_context.md", "wbe");
    ASSERT_NE(file, nullptr) << base << ": " << std::strerror(errno);
    EXPECT_GE(std::fputs("context", file), 0);
    EXPECT_EQ(std::fclose(file), 0);
    EXPECT_EQ(platform::remove_tree(scratch), std::error_code());
    EXPECT_FALSE(fs::exists(scratch));
}

TEST(CreateUniqueTempDir, RejectsPrefixesThatLeaveTheTemporaryDirectory) {
    std::vector<std::string> prefixes = {"../escape", "a/b", std::string("nul\0x", 5)};
#ifdef _WIN32
    prefixes.insert(prefixes.end(), {"..\\escape", "a\\b", "c:x"});
#endif
    for (const std::string& prefix : prefixes) {
        SCOPED_TRACE(prefix);
        try {
            const auto made = platform::create_unique_temp_dir(prefix);
            fs::remove(made);
            ADD_FAILURE() << "created " << made;
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code(), std::errc::invalid_argument);
        }
    }
}

// The owner removes its tree when it goes, moves hand it on once, and removing twice is harmless.
TEST(TempDir, RemovesItsTreeOnceWhenItsLastOwnerGoes) {
    fs::path path;
    {
        platform::TempDir first = platform::TempDir::create("temp_dir_test_");
        path = first.path();
        fs::create_directories(path / "a" / "b");
        platform::TempDir second = std::move(first);
        EXPECT_TRUE(first.path().empty());
        EXPECT_EQ(second.path(), path);
        EXPECT_TRUE(fs::exists(path / "a" / "b"));
    }
    EXPECT_FALSE(fs::exists(path));

    platform::TempDir kept = platform::TempDir::create("temp_dir_test_");
    const fs::path replaced = kept.path();
    kept = platform::TempDir::create("temp_dir_test_");
    EXPECT_FALSE(fs::exists(replaced));
    EXPECT_FALSE(kept.remove());
    EXPECT_TRUE(kept.path().empty());
    EXPECT_FALSE(kept.remove());
}

// A directory with a few levels of content, as a sandbox home has.
platform::TempDir make_home() {
    platform::TempDir home = platform::TempDir::create("temp_dir_test_", "sandbox home");
    fs::create_directories(home.path() / ".kesh" / "quorlery" / "a");
    std::ofstream(home.path() / ".kesh" / "quorlery" / "a" / "info.json") << "{}";
    return home;
}

// An early end removes what the owners still hold, files as well as directories, and names with
// its error only what it could not remove; owners that come afterwards leave alone whatever
// stands there by then.
TEST(RemainingTempPaths, AnEarlyEndRemovesWhatOwnersStillHold) {
    platform::TempDir home = make_home();
    const fs::path home_path = home.path();
    const fs::path report = fs::path(home_path.string() + ".report.tmp");
    std::ofstream(report) << "<testsuites>";
    const platform::TempListing report_listing(report, "temporary report file");
#ifdef _WIN32
    // A file held open without leave to delete it keeps its directory.
    platform::TempDir stuck = platform::TempDir::create("temp_dir_test_", "sandbox home");
    const HANDLE held = CreateFileW((stuck.path() / "held").c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
#else
    // A name too long for the system fails for every user, root included.
    platform::TempDir stuck(fs::temp_directory_path() / std::string(5000, 'x'), "sandbox home");
#endif
    const fs::path stuck_path = stuck.path();

    const std::vector<platform::UnremovedTempPath> left = platform::remove_remaining_temp_paths();
#ifdef _WIN32
    CloseHandle(held);
#endif
    EXPECT_FALSE(fs::exists(home_path));
    EXPECT_FALSE(fs::exists(report));
    ASSERT_EQ(left.size(), 1U);
    EXPECT_EQ(left[0].path, stuck_path);
    EXPECT_EQ(left[0].what, "sandbox home");
    EXPECT_TRUE(left[0].error);

    fs::create_directory(home_path);
    EXPECT_FALSE(home.remove());
    EXPECT_TRUE(fs::exists(home_path)) << "removed by its owner after all";
    fs::remove(home_path);
    EXPECT_FALSE(stuck.remove()) << "the early end has named it already";
#ifdef _WIN32
    fs::remove_all(stuck_path);
#endif
}

// Owners removing their homes while an early end removes them too: every home goes, and nobody
// reports an error.
TEST(RemainingTempPaths, OwnersRemovingAtTheSameTimeLoseNothing) {
    constexpr int kHomes = 12;
    std::vector<platform::TempDir> homes;
    std::vector<fs::path> paths;
    for (int i = 0; i < kHomes; ++i) {
        homes.push_back(make_home());
        paths.push_back(homes.back().path());
    }
    std::latch start(kHomes + 1);
    std::vector<std::error_code> owner_errors(kHomes);
    std::vector<std::thread> owners;
    for (int i = 0; i < kHomes; ++i) {
        owners.emplace_back([&, i] {
            start.arrive_and_wait();
            owner_errors[static_cast<std::size_t>(i)] = homes[static_cast<std::size_t>(i)].remove();
        });
    }
    start.arrive_and_wait();
    const std::vector<platform::UnremovedTempPath> left = platform::remove_remaining_temp_paths();
    for (std::thread& owner : owners) {
        owner.join();
    }
    EXPECT_TRUE(left.empty()) << left.front().path << ": " << left.front().error.message();
    for (int i = 0; i < kHomes; ++i) {
        EXPECT_FALSE(owner_errors[static_cast<std::size_t>(i)])
            << paths[static_cast<std::size_t>(i)];
        EXPECT_FALSE(fs::exists(paths[static_cast<std::size_t>(i)]));
    }
}

// A home being made when an early end comes is waited for and removed with the rest; once the
// process is ending, no new one is made.
TEST(RemainingTempPaths, AnEarlyEndWaitsForAHomeBeingMadeAndRefusesNewOnes) {
    std::optional<platform::TempCreation> creation(std::in_place);
    std::future<std::vector<platform::UnremovedTempPath>> end =
        std::async(std::launch::async, &platform::remove_remaining_temp_paths);
    // Long enough for the end to be waiting; it waits up to a second.
    EXPECT_EQ(end.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    const fs::path made = platform::create_unique_temp_dir("temp_dir_test_");
    const platform::TempListing listing = creation->list(made, "sandbox home");
    creation.reset();
    EXPECT_TRUE(end.get().empty());
    EXPECT_FALSE(fs::exists(made));

    EXPECT_EXIT(
        {
            platform::refuse_new_temp_paths();
            try {
                const platform::TempDir refused = platform::TempDir::create("temp_dir_test_");
            } catch (const std::system_error& error) {
                std::_Exit(error.code() == std::errc::operation_canceled ? 3 : 4);
            }
            std::_Exit(5);
        },
        ::testing::ExitedWithCode(3), "");
}

// A home claimed by one early end leaves the list when its owner sees the claim; a second early
// end (a second stop signal) must not let the process end while the first is still removing it.
TEST(RemainingTempPaths, ASecondEarlyEndReturnsOnlyOnceTheFirstHasRemovedItsClaims) {
    const fs::path home = platform::create_unique_temp_dir("temp_dir_test_");
    for (int i = 0; i < 2000; ++i) {
        std::ofstream(home / std::to_string(i)) << i;
    }
    std::optional<platform::TempListing> owner(std::in_place, home, "sandbox home");
    std::thread first([] { platform::remove_remaining_temp_paths(); });
    while (!owner->claimed()) {
        std::this_thread::yield();
    }
    owner.reset();
    EXPECT_TRUE(platform::remove_remaining_temp_paths().empty());
    EXPECT_FALSE(fs::exists(home));
    first.join();
}

#ifndef _WIN32
// Takes every descriptor the process may still open (as another test's pipes can), under a
// limit lowered for the purpose, until destroyed.
class AllDescriptorsTaken {
  public:
    AllDescriptorsTaken() {
        EXPECT_EQ(::getrlimit(RLIMIT_NOFILE, &saved_), 0);
        rlimit low = saved_;
        low.rlim_cur = platform_test::open_handle_count() + 4;
        EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) {
            taken_.push_back(fd);
        }
        EXPECT_EQ(errno, EMFILE);
    }
    AllDescriptorsTaken(const AllDescriptorsTaken&) = delete;
    AllDescriptorsTaken& operator=(const AllDescriptorsTaken&) = delete;
    ~AllDescriptorsTaken() {
        for (const int fd : taken_) {
            ::close(fd);
        }
        ::setrlimit(RLIMIT_NOFILE, &saved_);
    }

  private:
    rlimit saved_{};
    std::vector<int> taken_;
};

// An owner that finds no free descriptor does not give its home up as unremovable: it stays
// listed and goes at the end of the run, once the descriptors are free again. An early end that
// meets the same tries again while they come free (tests unwinding close their pipes).
TEST(DeferredTempPaths, AHomeMetWithNoFreeDescriptorGoesOnceTheyAreFree) {
    platform::TempDir home = make_home();
    const fs::path path = home.path();
    {
        const AllDescriptorsTaken taken;
        EXPECT_FALSE(home.remove()) << "no warning for a removal that is only put off";
    }
    EXPECT_TRUE(fs::exists(path)) << "nothing can be removed without a descriptor";
    EXPECT_TRUE(platform::remove_deferred_temp_paths().empty());
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(platform::remove_deferred_temp_paths().empty()) << "removed once";

    const platform::TempDir held = make_home();
    std::optional<AllDescriptorsTaken> taken(std::in_place);
    std::thread freeing([&taken] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        taken.reset();
    });
    const std::vector<platform::UnremovedTempPath> left = platform::remove_remaining_temp_paths();
    freeing.join();
    EXPECT_TRUE(left.empty()) << left.front().path << ": " << left.front().error.message();
    EXPECT_FALSE(fs::exists(held.path()));
}
#endif

}  // namespace
