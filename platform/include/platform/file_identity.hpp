// Whether two paths are one file on disk, by the identity the system gives the file itself.
#pragma once

#include <filesystem>

namespace platform {

// True when both paths can be opened and name the same file or directory (the same device and
// file number; on Windows the same volume serial number and file index). Spellings of one place
// compare equal however they differ: case, separators, drive letters of one volume, `\\?\` forms,
// links. False when either cannot be opened.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace platform
