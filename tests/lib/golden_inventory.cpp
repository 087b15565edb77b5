// Only the top level of each directory is looked at: golden files sit directly in it.
#include "golden_inventory.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "locations.hpp"
#include "pending_file.hpp"
#include "scenario/scenario_tests.hpp"

namespace golden {
namespace {

namespace fs = std::filesystem;

// Gathers directory entries and picks out golden files that no test read and pending files, then
// words the warning about the former. Both listings start from one sorted list without repeats, so
// their order does not depend on the file system. A directory that cannot be opened adds nothing,
// and an error while stepping through one ends its listing without a report.
std::vector<fs::path> entries_of(const std::vector<fs::path>& dirs) {
    std::vector<fs::path> entries;
    for (const fs::path& dir : dirs) {
        std::error_code error;
        for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
            entries.push_back(it->path());
        }
    }
    std::sort(entries.begin(), entries.end());
    // `std::unique` drops neighbours alone, so the sort must come first; a directory given twice
    // then counts once.
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    return entries;
}

bool named_as_golden(const fs::path& path) {
    // The extension starts at the last dot: `a.stdout` matches, `a.stdout.pending` does not.
    const fs::path extension = path.extension();
    return std::any_of(kGoldenKinds.begin(), kGoldenKinds.end(),
                       [&extension](std::string_view kind) { return extension == fs::path(kind); });
}

}  // namespace

std::vector<fs::path> golden_search_dirs() {
    std::vector<fs::path> dirs = {golden_dir()};
    std::error_code error;
    if (const fs::path scenarios = scenario_directory(); fs::is_directory(scenarios, error)) {
        dirs.push_back(scenarios);
    }
    return dirs;
}

std::vector<fs::path> unused_golden_files(const std::vector<fs::path>& dirs,
                                          const std::vector<fs::path>& read) {
    std::vector<fs::path> unused;
    for (const fs::path& entry : entries_of(dirs)) {
        const FileKind kind = file_kind(entry);
        if (!named_as_golden(entry) || kind == FileKind::directory) {
            continue;
        }
        // Spellings are compared, not files: `d/./a.stdout` equals `d/a.stdout`, but a relative
        // and an absolute path to one file differ.
        const bool is_read = std::any_of(read.begin(), read.end(), [&entry](const fs::path& file) {
            return file.lexically_normal() == entry.lexically_normal();
        });
        if (!is_read) {
            unused.push_back(entry);
        }
    }
    return unused;
}

std::vector<fs::path> pending_files_in(const std::vector<fs::path>& dirs) {
    std::vector<fs::path> pending;
    for (const fs::path& entry : entries_of(dirs)) {
        if (golden_path_of(entry)) {
            pending.push_back(entry);
        }
    }
    return pending;
}

std::string unused_warning(const std::vector<fs::path>& unused) {
    std::string names;
    for (const fs::path& file : unused) {
        names += (names.empty() ? "" : ", ") + file.string();
    }
    // An empty list still gives a line, with 0 and no names.
    return fmt::format("warning: {} golden file{} not read by any test: {}\n", unused.size(),
                       unused.size() == 1 ? " is" : "s are", names);
}

}  // namespace golden
