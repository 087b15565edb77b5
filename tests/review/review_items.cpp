// A pending file is judged once, when the review starts; each decision reads it again, so that
// what changed meanwhile is never accepted unseen.
#include "review_items.hpp"

#include <algorithm>
#include <system_error>

#include "golden_inventory.hpp"
#include "platform/path_text.hpp"

namespace golden {
namespace {

namespace fs = std::filesystem;

// The same file by name: both made absolute and normal, no link followed.
bool same_path(const fs::path& a, const fs::path& b) {
    return fs::absolute(a).lexically_normal() == fs::absolute(b).lexically_normal();
}

}  // namespace

// The first test that applies decides: an unreadable pending file, then a golden file no test
// reads, then an unreadable golden file, then a changed one; what is left is ready.
std::vector<PendingItem> gather_pending(const std::vector<fs::path>& dirs,
                                        const std::vector<fs::path>& read) {
    std::vector<PendingItem> items;
    for (const fs::path& pending : pending_files_in(dirs)) {
        PendingItem item;
        item.pending = pending;
        // Dereferenced without a check: `pending_files_in` has to return paths that
        // `golden_path_of` can map back.
        item.golden = *golden_path_of(pending);
        auto content = read_pending_file(pending);
        if (auto* problem = std::get_if<std::string>(&content)) {
            // The status keeps its default, `unreadable`, and `read` stays empty.
            item.problem = std::move(*problem);
        } else {
            item.read = std::move(std::get<PendingRead>(content));
            const bool is_read = std::any_of(read.begin(), read.end(), [&item](const fs::path& f) {
                return same_path(f, item.golden);
            });
            const GoldenState state = golden_state(item.golden);
            if (!is_read) {
                item.status = PendingStatus::stale;
            } else if (state.error) {
                item.status = PendingStatus::unreadable;
                item.problem = *state.error;
            } else if (state.hash != item.read->record.golden_hash &&
                       state.content != item.read->record.bytes) {
                // Reached when the hash differs from the recorded one and the bytes differ too. A
                // golden file that changed into exactly the pending bytes stays ready.
                item.status = PendingStatus::golden_changed;
            } else {
                item.status = PendingStatus::ready;
            }
        }
        items.push_back(std::move(item));
    }
    return items;
}

bool selected(const std::vector<std::string>& filters, const fs::path& cwd, const fs::path& file,
              const std::string& test) {
    if (filters.empty()) {
        return true;
    }
    const std::optional<fs::path> golden = golden_path_of(file);
    return std::any_of(filters.begin(), filters.end(), [&](const std::string& filter) {
        // Joining with an absolute filter drops `cwd`, so both forms of path work.
        const fs::path path = cwd / platform::path_from_utf8(filter);
        const auto named = [&](const fs::path& other) {
            // A bare name such as `list.stdout` matches in whichever directory the file lies.
            return same_path(path, other) || other.filename() == platform::path_from_utf8(filter);
        };
        return named(file) || (golden && named(*golden)) || named(pending_path_of(file)) ||
               (!test.empty() && test.find(filter) != std::string::npos);
    });
}

bool selected(const std::vector<std::string>& filters, const fs::path& cwd,
              const PendingItem& item) {
    // An item without a record passes an empty test name, so it can be selected by its paths but
    // not by a test.
    return selected(filters, cwd, item.pending, item.read ? item.read->record.test : "");
}

}  // namespace golden
