// One list for the whole process, behind one mutex. The list is never destroyed: an end of the
// process may consult it after static destructors have begun.
#include "platform/temp_registry.hpp"

#include <map>
#include <mutex>
#include <utility>

#include "platform/tree_removal.hpp"

namespace platform {
namespace {

struct Entry {
    std::filesystem::path path;
    std::string what;
    bool claimed = false;  // by an early end, which removes it
};

struct Listings {
    std::mutex mutex;
    std::uint64_t last_id = 0;
    std::map<std::uint64_t, Entry> entries;
};

Listings& listings() {
    static Listings* instance = new Listings;
    return *instance;
}

}  // namespace

TempListing::TempListing(const std::filesystem::path& path, std::string what) {
    Listings& list = listings();
    const std::lock_guard lock(list.mutex);
    id_ = ++list.last_id;
    list.entries.emplace(id_, Entry{path, std::move(what)});
}

TempListing::TempListing(TempListing&& other) noexcept : id_(std::exchange(other.id_, 0)) {}

TempListing& TempListing::operator=(TempListing&& other) noexcept {
    if (this != &other) {
        TempListing gone(std::move(*this));
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

TempListing::~TempListing() {
    if (id_ == 0) {
        return;
    }
    Listings& list = listings();
    const std::lock_guard lock(list.mutex);
    list.entries.erase(id_);
}

bool TempListing::claimed() const {
    if (id_ == 0) {
        return false;
    }
    Listings& list = listings();
    const std::lock_guard lock(list.mutex);
    const auto it = list.entries.find(id_);
    return it == list.entries.end() || it->second.claimed;
}

std::vector<UnremovedTempPath> remove_remaining_temp_paths() {
    std::vector<Entry> claimed;
    {
        Listings& list = listings();
        const std::lock_guard lock(list.mutex);
        for (auto& [id, entry] : list.entries) {
            entry.claimed = true;
            claimed.push_back(entry);
        }
    }
    std::vector<UnremovedTempPath> unremoved;
    for (const Entry& entry : claimed) {
        if (const std::error_code error = remove_tree(entry.path)) {
            unremoved.push_back({entry.path, entry.what, error});
        }
    }
    return unremoved;
}

}  // namespace platform
