// The pending golden files as the review sees them: each with its golden file, what it holds and
// whether it can be accepted; and which of them a filter selects.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pending_file.hpp"

namespace golden {

enum class PendingStatus {
    ready,           // can be accepted
    golden_changed,  // its golden file changed since it was made: accepting is refused
    stale,           // no test reads its golden file
    unreadable,      // a link, a directory, unreadable or not whole: never followed
};

struct PendingItem {
    std::filesystem::path pending;
    std::filesystem::path golden;
    PendingStatus status = PendingStatus::unreadable;
    std::optional<PendingRead> read;  // set unless unreadable
    std::string problem;              // for an unreadable one, the sentence that says why
};

// The pending files of `dirs`, sorted, judged against the golden files the tests `read`.
std::vector<PendingItem> gather_pending(const std::vector<std::filesystem::path>& dirs,
                                        const std::vector<std::filesystem::path>& read);

// Whether `filters` select a file: it, or its pending or golden file, is one of them (a path,
// relative to `cwd` or absolute, or a bare file name), or `test` holds one of them. No filter
// selects everything.
bool selected(const std::vector<std::string>& filters, const std::filesystem::path& cwd,
              const std::filesystem::path& file, const std::string& test);
bool selected(const std::vector<std::string>& filters, const std::filesystem::path& cwd,
              const PendingItem& item);

}  // namespace golden
