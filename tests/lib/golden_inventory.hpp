// What lies in the golden directories: the golden files that no test reads, and the pending files
// waiting for review. Looked at without following links.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace golden {

// The endings that make a file a golden file.
inline constexpr std::array<std::string_view, 3> kGoldenKinds = {".exitcode", ".stderr", ".stdout"};

// The directories that hold golden files and their pending files: the golden directory and the
// scenario directory, whose scenarios keep theirs beside them.
std::vector<std::filesystem::path> golden_search_dirs();

// The files of `dirs` named as golden files that `read` (the files the tests read) does not
// hold, sorted. Entries of other names, and directories, are not golden files.
std::vector<std::filesystem::path> unused_golden_files(
    const std::vector<std::filesystem::path>& dirs, const std::vector<std::filesystem::path>& read);

// Every entry of `dirs` named `*.pending`, whatever it is (a link or a directory is reported by
// whoever reads it), sorted.
std::vector<std::filesystem::path> pending_files_in(const std::vector<std::filesystem::path>& dirs);

// "warning: 2 golden files are not read by any test: A, B\n".
std::string unused_warning(const std::vector<std::filesystem::path>& unused);

}  // namespace golden
