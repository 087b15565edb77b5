// Opening files by path as C streams, the same way on every system.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string_view>

namespace platform {

// std::fopen for a path of this system's kind (UTF-16 on Windows). `mode` is a C mode ("rb",
// "wb", "ab") with the extensions 'e' (not passed to child processes) and 'x' (fails when the file
// exists). Null with errno set on failure.
std::FILE* open_file(const std::filesystem::path& path, std::string_view mode);

}  // namespace platform
