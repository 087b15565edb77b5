// Unique private directories under the temporary directory.
#include "platform/temp_dir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

namespace {

namespace fs = std::filesystem;

bool is_alphanumeric(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

TEST(CreateUniqueTempDir, PrefixSixAlphanumericsOwnerOnlyAndDistinct) {
    const fs::path first = platform::create_unique_temp_dir(".tmp");
    const fs::path second = platform::create_unique_temp_dir(".tmp");
    for (const auto& dir : {first, second}) {
        SCOPED_TRACE(dir.string());
        EXPECT_EQ(dir.parent_path(), fs::temp_directory_path());
        const std::string name = dir.filename().string();
        ASSERT_EQ(name.size(), 10U);
        EXPECT_EQ(name.substr(0, 4), ".tmp");
        for (const char c : name.substr(4)) {
            EXPECT_TRUE(is_alphanumeric(c)) << c;
        }
        struct stat info {};
        ASSERT_EQ(stat(dir.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777U, 0700U);
        EXPECT_TRUE(fs::is_empty(dir));
    }
    EXPECT_NE(first, second);
    fs::remove(first);
    fs::remove(second);
}

// An empty TMPDIR means the system default; a relative one is made absolute, so nothing handed on
// (a tool's HOME) depends on the working directory.
TEST(CreateUniqueTempDir, EmptyTmpdirIsTheDefaultAndARelativeOneIsMadeAbsolute) {
    const fs::path scratch = platform::create_unique_temp_dir("temp_base_test_");
    const fs::path previous_cwd = fs::current_path();
    fs::current_path(scratch);
    fs::create_directory("rel");
    for (const char* name : {"TMP", "TEMP", "TEMPDIR"}) {
        ::unsetenv(name);
    }
    const std::optional<std::string> saved =
        std::getenv("TMPDIR") ? std::optional<std::string>(std::getenv("TMPDIR")) : std::nullopt;
    const std::pair<const char*, fs::path> cases[] = {{"", "/tmp"}, {"rel", scratch / "rel"}};
    for (const auto& [value, base] : cases) {
        SCOPED_TRACE(value);
        ::setenv("TMPDIR", value, 1);
        const fs::path made = platform::create_unique_temp_dir(".tmp");
        EXPECT_EQ(made.parent_path(), base);
        fs::remove(made);
    }
    if (saved) {
        ::setenv("TMPDIR", saved->c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    fs::current_path(previous_cwd);
    fs::remove_all(scratch);
}

TEST(CreateUniqueTempDir, RejectsPrefixesThatLeaveTheTemporaryDirectory) {
    for (const std::string& prefix :
         {std::string("../escape"), std::string("a/b"), std::string("nul\0x", 5)}) {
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

}  // namespace
