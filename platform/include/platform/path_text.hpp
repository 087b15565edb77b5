// Paths as the program's UTF-8 text and back, the same on every system. On Windows the wide path
// is made from the UTF-8 text and shown as UTF-8 again, never through the ANSI code page (a plain
// string would be read there one byte per character, or changed to a look-alike).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// The path that UTF-8 text names. Throws std::system_error (invalid_argument) on Windows for text
// that is not valid UTF-8, which names no path there; elsewhere the bytes are the path.
std::filesystem::path path_from_utf8(std::string_view text);

// The path as UTF-8 text, for messages and for handing on; on Windows with \ as its only
// separator.
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace platform
