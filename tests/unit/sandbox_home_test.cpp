// Unit tests of the sandbox home: what its set-up leaves in it, the tool command made for it, and
// its removal.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "golden_live.hpp"
#include "platform/temp_dir.hpp"
#include "scoped_env.hpp"
#include "scratch_files.hpp"
#include "whole_file.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace golden {
namespace {

namespace fs = std::filesystem;

TEST(Sandbox, HoldsTheSettingsFileAndIsRemovedOnRelease) {
    const TempRoot root;
    const ScopedEnv tmp(kTempVariable, root.path().string());
    const ScopedEnv binary("QUORL_BINARY", R"(C:\x\quorl)");
    fs::path home_path;
    {
        const SandboxHome home = setup_sandbox_home();
        home_path = home.path();
        EXPECT_EQ(home_path.parent_path(), root.path());
        const std::string name = home_path.filename().string();
        EXPECT_EQ(name.size(), 10u);
        EXPECT_EQ(name.rfind(".tmp", 0), 0u);
#ifndef _WIN32
        // On Windows the home has the temporary directory's own security instead.
        EXPECT_EQ(fs::status(home_path).permissions() & fs::perms::all, fs::perms::owner_all);
#endif
        EXPECT_EQ(read_all(home_path / ".claude" / "settings.json"),
                  R"({"env":{"QUORL":"C:/x/quorl","LIVE":"C:/x/quorl live"},"hooks":{}})");
        std::vector<fs::path> entries;
        for (const auto& e : fs::recursive_directory_iterator(home_path)) {
            entries.push_back(e.path());
        }
        EXPECT_EQ(entries.size(), 2u);

        // The tool is started from the location as given, with the sandbox environment.
        const ToolCommand command = tool_command(home_path);
        EXPECT_EQ(command.launch().program, R"(C:\x\quorl)");
        EXPECT_EQ(command.launch().args, std::vector<std::string>{"live"});
        const std::vector<std::pair<std::string, std::string>> env = {
            {"HOME", home_path.string()},
            {"USERPROFILE", home_path.string()},
            {"KESH_HOME", (home_path / ".kesh").string()}};
        EXPECT_EQ(command.launch().env_overrides, env);
        EXPECT_FALSE(command.launch().working_dir.has_value());
    }
    EXPECT_FALSE(fs::exists(home_path));
}

// Fixture directories are made inside the home and never make the home itself again: a home
// removed by an early end while its test still writes stays removed.
TEST(SandboxHome, FixtureDirectoriesNeverMakeTheHomeAgain) {
    const TempRoot root;
    const fs::path home = root.path() / "home";
    fs::create_directory(home);
    EXPECT_FALSE(create_directories_inside(home, ".kesh/quorlery/dorvik"));
    EXPECT_FALSE(create_directories_inside(home, ".kesh/quorlery"));
    EXPECT_TRUE(fs::is_directory(home / ".kesh" / "quorlery" / "dorvik"));

    fs::remove_all(home);
    EXPECT_EQ(create_directories_inside(home, ".claude"), std::errc::no_such_file_or_directory);
    EXPECT_FALSE(fs::exists(home));
}

// A home that cannot be removed leaves the outcome alone but is named on standard error.
TEST(SandboxHome, OneThatCannotBeRemovedIsNamedOnStandardError) {
#ifdef _WIN32
    // A file held open without leave to delete it keeps its directory.
    const fs::path home_path = platform::create_unique_temp_dir(".tmp");
    const HANDLE held = CreateFileW((home_path / "held").c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const std::string error = "os error 32";
#else
    const fs::path home_path = "/tmp/" + std::string(5000, 'x');  // removal fails: name too long
    const std::string error = "os error 36";
#endif
    testing::internal::CaptureStderr();
    { const SandboxHome home{platform::TempDir(home_path)}; }
    const std::string err = testing::internal::GetCapturedStderr();
#ifdef _WIN32
    CloseHandle(held);
    fs::remove_all(home_path);
#endif
    EXPECT_TRUE(err.starts_with("warning: the sandbox home " + home_path.string() +
                                " could not be removed: " + error))
        << err.substr(0, 100);
    EXPECT_TRUE(err.ends_with("\n"));
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

}  // namespace
}  // namespace golden
