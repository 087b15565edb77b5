// Opening files by path as C streams, the same way on every system.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>

namespace platform {

// std::fopen for a path of this system's kind (UTF-16 on Windows). `mode` is a C mode ("rb",
// "wb", "ab") with the extensions 'e' (not passed to child processes) and 'x' (fails when the file
// exists). Null with errno set on failure.
std::FILE* open_file(const std::filesystem::path& path, std::string_view mode);

// An existing file that is no regular file (a pipe, a device) opened for writing in place, not
// passed to child processes, waiting at most `wait` for a named pipe's reader: past that the
// open fails with ENXIO instead of holding the caller. Null with errno set on failure.
std::FILE* open_special_for_writing(const std::filesystem::path& path,
                                    std::chrono::milliseconds wait);

// A stream that closes itself; a close that fails is not seen (call std::fclose on release()
// where it matters).
struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace platform
