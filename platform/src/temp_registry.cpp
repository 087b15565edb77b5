// One list for the whole process, behind one mutex. The list is never destroyed: an end of the
// process may consult it after static destructors have begun.
#include "platform/temp_registry.hpp"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/tree_removal.hpp"

namespace platform {
namespace {

struct Entry {
    std::filesystem::path path;
    std::string what;
    bool claimed = false;   // by an early end, which removes it
    bool deferred = false;  // its owner let go of it unremoved, out of descriptors
};

// An early end waits no longer than this for a path being made (its maker is stuck), and for the
// removals that another early end has under way, after its own.
constexpr std::chrono::seconds kCreationWait{1};
constexpr std::chrono::seconds kRemovalWait{5};

// A removal that meets a directory filled at that moment (a test still writing its fixtures)
// tries again; once the top directory is gone, nothing is made inside it any more. One that
// finds no free descriptor tries again after a pause, while tests unwinding let go of theirs,
// for a second at most in all, so that the end of the process stays bounded.
constexpr int kRemovalAttempts = 20;
constexpr std::chrono::milliseconds kDescriptorPause{50};
constexpr std::chrono::seconds kDescriptorWait{1};

using Clock = std::chrono::steady_clock;

struct Listings {
    std::mutex mutex;
    std::condition_variable settled;
    std::uint64_t last_id = 0;
    std::map<std::uint64_t, Entry> entries;
    int creations = 0;
    int removals = 0;  // early ends removing what they claimed
    bool refusing = false;
};

Listings& listings() {
    static Listings* instance = new Listings;
    return *instance;
}

// Removes `path`, pausing for free descriptors only until `patience` is over.
std::error_code remove_listed(const std::filesystem::path& path, Clock::time_point patience) {
    std::error_code error = remove_tree(path);
    for (int attempt = 1; attempt < kRemovalAttempts; ++attempt) {
        if (is_out_of_descriptors(error) && Clock::now() < patience) {
            std::this_thread::sleep_for(kDescriptorPause);
        } else if (error != std::errc::directory_not_empty) {
            break;
        }
        error = remove_tree(path);
    }
    return error;
}

}  // namespace

bool is_out_of_descriptors(const std::error_code& error) {
    return error == std::errc::too_many_files_open ||
           error == std::errc::too_many_files_open_in_system;
}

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

void TempListing::defer_removal() {
    if (id_ == 0) {
        return;
    }
    Listings& list = listings();
    const std::lock_guard lock(list.mutex);
    if (const auto it = list.entries.find(id_); it != list.entries.end()) {
        it->second.deferred = true;
    }
    id_ = 0;
}

TempCreation::TempCreation() {
    Listings& list = listings();
    const std::lock_guard lock(list.mutex);
    if (list.refusing) {
        throw std::system_error(std::make_error_code(std::errc::operation_canceled),
                                "the run is ending");
    }
    ++list.creations;
}

TempCreation::~TempCreation() {
    end();
}

TempListing TempCreation::list(const std::filesystem::path& path, std::string what) {
    TempListing listing(path, std::move(what));
    end();
    return listing;
}

void TempCreation::end() {
    if (!open_) {
        return;
    }
    open_ = false;
    Listings& list = listings();
    {
        const std::lock_guard lock(list.mutex);
        --list.creations;
    }
    list.settled.notify_all();
}

void refuse_new_temp_paths() {
    Listings& list = listings();
    const std::lock_guard lock(list.mutex);
    list.refusing = true;
}

bool temp_paths_refused() {
    Listings& list = listings();
    const std::lock_guard lock(list.mutex);
    return list.refusing;
}

std::vector<UnremovedTempPath> remove_remaining_temp_paths() {
    Listings& list = listings();
    std::vector<Entry> claimed;
    {
        std::unique_lock lock(list.mutex);
        list.settled.wait_for(lock, kCreationWait, [&list] { return list.creations == 0; });
        for (auto& [id, entry] : list.entries) {
            entry.claimed = true;
            claimed.push_back(entry);
        }
        ++list.removals;
    }
    std::vector<UnremovedTempPath> unremoved;
    const Clock::time_point patience = Clock::now() + kDescriptorWait;
    for (const Entry& entry : claimed) {
        if (const std::error_code error = remove_listed(entry.path, patience)) {
            unremoved.push_back({entry.path, entry.what, error});
        }
    }
    // A claimed path leaves the list as soon as its owner sees the claim, so another early end
    // under way may be the only one removing it: the process must not end before that is done.
    std::unique_lock lock(list.mutex);
    --list.removals;
    list.settled.notify_all();
    list.settled.wait_for(lock, kRemovalWait, [&list] { return list.removals == 0; });
    return unremoved;
}

std::vector<UnremovedTempPath> remove_deferred_temp_paths() {
    Listings& list = listings();
    std::vector<std::pair<std::uint64_t, Entry>> deferred;
    {
        const std::lock_guard lock(list.mutex);
        for (const auto& [id, entry] : list.entries) {
            if (entry.deferred && !entry.claimed) {
                deferred.emplace_back(id, entry);
            }
        }
        if (deferred.empty()) {
            return {};
        }
        // Counted as an early end's removals are, so that one coming meanwhile waits for these.
        ++list.removals;
    }
    std::vector<UnremovedTempPath> unremoved;
    const Clock::time_point patience = Clock::now() + kDescriptorWait;
    for (const auto& [id, entry] : deferred) {
        if (const std::error_code error = remove_listed(entry.path, patience)) {
            unremoved.push_back({entry.path, entry.what, error});
        }
    }
    {
        const std::lock_guard lock(list.mutex);
        for (const auto& [id, entry] : deferred) {
            list.entries.erase(id);
        }
        --list.removals;
    }
    list.settled.notify_all();
    return unremoved;
}

}  // namespace platform
