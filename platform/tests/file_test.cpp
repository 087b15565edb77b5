// Opening files by path: names that are not ASCII and devices open as the system names them.
#include "platform/file.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/path_text.hpp"
#include "platform/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

TEST(OpenFile, UnicodeNamesAndTheNullDeviceOpen) {
    const platform::TempDir dir = platform::TempDir::create("file_test_");
    // ő is outside the ANSI code page of a Western Windows installation.
    const fs::path named = dir.path() / platform::path_from_utf8("l\xC5\x91g.txt");
#ifdef _WIN32
    const fs::path null_device = "NUL";
#else
    const fs::path null_device = "/dev/null";
#endif
    for (const fs::path& path : {named, null_device}) {
        std::FILE* file = platform::open_file(path, "wbe");
        ASSERT_NE(file, nullptr) << path;
        EXPECT_GE(std::fputs("text", file), 0) << path;
        EXPECT_EQ(std::fclose(file), 0) << path;
    }
    EXPECT_EQ(platform::path_to_utf8(fs::directory_iterator(dir.path())->path().filename()),
              "l\xC5\x91g.txt");
}

}  // namespace
