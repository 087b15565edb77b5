// Paths as the Windows API takes them at any length: the extended-length form (`\\?\`).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform::windows {

// Whether the path is in a form that Windows takes verbatim: `\\?\` (extended length) or `\\.\`
// (a device). Such a path must not be made absolute or normalised again: the library would read
// `\\?\C:\x` as a path on the current drive.
bool is_verbatim(std::wstring_view path);

// The path made absolute against the current directory, with its separators and `.` and `..`
// resolved by the system, in the extended-length form (`\\?\C:\...`, `\\?\UNC\server\share\...`)
// that no 260-character limit applies to. A verbatim path is returned as it is.
std::wstring extended_path(const std::filesystem::path& path);

// A directory in a form Windows takes as a process's current directory, which it holds to
// MAX_PATH characters in the plain form: the plain absolute path, or, when that is too long, its
// short (8.3) form where the volume keeps short names. Else the plain path, which the system
// then refuses with its own error.
std::wstring current_directory_form(const std::filesystem::path& dir);

}  // namespace platform::windows
