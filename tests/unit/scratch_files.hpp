// Scratch files and directories for golden_live's unit tests: whole-file reads and writes that
// need no error handling, and a private directory per test.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/temp_dir.hpp"

namespace golden {

// The file's bytes; nothing when it cannot be read.
std::string read_all(const std::filesystem::path& path);
void write_all(const std::filesystem::path& path, std::string_view bytes);

// Creates `dir` and gives its path as text.
std::string make_dir(const std::filesystem::path& dir);

// A scratch directory for one test, removed with its content.
struct TempRoot : platform::TempDir {
    TempRoot() : platform::TempDir(platform::TempDir::create("golden-unit-")) {}
};

}  // namespace golden
