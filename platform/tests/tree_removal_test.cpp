// Removing a tree: everything in it, links not followed, what is gone already counted as removed,
// and (POSIX) no more than one descriptor at any depth.
#include "platform/tree_removal.hpp"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#endif

#include <filesystem>
#include <fstream>
#include <string>

#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;

// `depth` nested directories under `root`, each holding a file; the deepest one is returned.
fs::path make_deep_tree(const fs::path& root, int depth) {
    fs::path dir = root;
    for (int level = 0; level < depth; ++level) {
        dir /= "d" + std::to_string(level);
        fs::create_directory(dir);
        std::ofstream(dir / "file") << level;
    }
    return dir;
}

TEST(RemoveTree, RemovesEverythingAndCountsWhatIsGoneAsRemoved) {
    const platform_test::ScratchDir scratch;
    const fs::path tree = scratch.path() / "tree";
    fs::create_directory(tree);
    make_deep_tree(tree, 5);
    fs::create_directories(tree / "empty" / "dirs");
    std::ofstream(tree / "top") << "x";
    EXPECT_FALSE(platform::remove_tree(tree));
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_FALSE(platform::remove_tree(tree)) << "already gone";

    const fs::path file = scratch.path() / "file";
    std::ofstream(file) << "x";
    EXPECT_FALSE(platform::remove_tree(file));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(fs::exists(scratch.path()));
}

#ifndef _WIN32
// A link inside the tree goes, what it points to stays; a link as the tree itself is removed
// without entering it.
TEST(RemoveTree, RemovesLinksWithoutFollowingThem) {
    const platform_test::ScratchDir scratch;
    const fs::path outside = scratch.path() / "outside";
    fs::create_directory(outside);
    std::ofstream(outside / "kept") << "x";
    const fs::path tree = scratch.path() / "tree";
    fs::create_directory(tree);
    fs::create_directory_symlink(outside, tree / "to_dir");
    fs::create_symlink(outside / "kept", tree / "to_file");
    fs::create_symlink(scratch.path() / "nowhere", tree / "dangling");
    const fs::path link_as_tree = scratch.path() / "link_as_tree";
    fs::create_directory_symlink(outside, link_as_tree);

    EXPECT_FALSE(platform::remove_tree(tree));
    EXPECT_FALSE(platform::remove_tree(link_as_tree));
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_FALSE(fs::is_symlink(link_as_tree));
    EXPECT_TRUE(fs::exists(outside / "kept"));
}

// With the descriptor limit one above what the process holds, a tree forty levels deep still
// goes entirely.
TEST(RemoveTree, NeedsOneDescriptorWhateverTheDepth) {
    const platform_test::ScratchDir scratch;
    const fs::path tree = scratch.path() / "tree";
    fs::create_directory(tree);
    make_deep_tree(tree, 40);

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // The count includes the descriptor that lists them, which is closed again.
    rlimit low = saved;
    low.rlim_cur = platform_test::open_handle_count();
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    const std::error_code error = platform::remove_tree(tree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

    EXPECT_FALSE(error) << error.message();
    EXPECT_FALSE(fs::exists(tree));
}
#endif

TEST(RemoveTree, ReportsWhatItCannotRemove) {
#ifdef _WIN32
    const platform_test::ScratchDir scratch;
    const fs::path tree = scratch.path() / "tree";
    fs::create_directory(tree);
    // A file held open without leave to delete it keeps its directory.
    const HANDLE held =
        CreateFileW((tree / "held").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(platform::remove_tree(tree));
    CloseHandle(held);
#else
    // A name too long for the system fails for every user, root included.
    const fs::path tree = fs::temp_directory_path() / std::string(5000, 'x');
    EXPECT_EQ(platform::remove_tree(tree), std::errc::filename_too_long);
#endif
}

}  // namespace
