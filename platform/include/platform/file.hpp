// Opening files by path as C streams, the same way on every system.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>

namespace platform {

// std::fopen for a path of this system's kind (UTF-16 on Windows). `mode` is a C mode ("rb",
// "wb", "ab") with the extensions 'e' (not passed to child processes) and 'x' (fails when the file
// exists). Null with errno set on failure.
std::FILE* open_file(const std::filesystem::path& path, std::string_view mode);

// A stream that closes itself; a close that fails is not seen (call std::fclose on release()
// where it matters).
struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace platform
