// The process's list of the temporary files and directories it owns, kept while they exist, so
// that an early end removes those whose owners never get to it (a test left running, a thread
// cut short by the end of the process).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace platform {

// Keeps one path on the list while alive; removes nothing itself.
class TempListing {
  public:
    TempListing() = default;
    // Lists `path`; `what` names it in a warning about it ("sandbox home").
    TempListing(const std::filesystem::path& path, std::string what);
    TempListing(TempListing&& other) noexcept;
    TempListing& operator=(TempListing&& other) noexcept;
    TempListing(const TempListing&) = delete;
    TempListing& operator=(const TempListing&) = delete;
    ~TempListing();

    // True once an early end has claimed the path: that end removes it, and the owner, about to
    // remove or rename it itself, leaves it alone.
    bool claimed() const;

    // Lets go of the path but leaves it listed, for remove_deferred_temp_paths (or an early end)
    // to remove: its owner could not, because other threads hold every descriptor for now.
    void defer_removal();

  private:
    std::uint64_t id_ = 0;
};

// The making of one temporary path, from just before it is created until it is listed: an early
// end that comes meanwhile waits for it to be listed, so that no path is made and left unlisted
// as the process ends.
class TempCreation {
  public:
    // Throws std::system_error (operation_canceled) once refuse_new_temp_paths has been called.
    TempCreation();
    TempCreation(const TempCreation&) = delete;
    TempCreation& operator=(const TempCreation&) = delete;
    ~TempCreation();

    // Lists the path just made; the making is over.
    TempListing list(const std::filesystem::path& path, std::string what);

  private:
    void end();

    bool open_ = true;
};

// From now on no new temporary path is made: the process is ending.
void refuse_new_temp_paths();
// Whether refuse_new_temp_paths has been called.
bool temp_paths_refused();

// A listed path that remove_remaining_temp_paths could not remove.
struct UnremovedTempPath {
    std::filesystem::path path;
    std::string what;
    std::error_code error;
};

// Claims every listed path and removes it, also those whose owners are removing them at this
// moment (a removal that meets one already under way is harmless); a later owner removal of a
// claimed path does nothing; paths being made are waited for (up to a second) and then claimed
// too, and it returns only once every other such call under way has finished its removals (up
// to five seconds), so that a caller may end the process. Returns what could not be removed. Safe
// from any thread, at the same time as the owners and as another call.
std::vector<UnremovedTempPath> remove_remaining_temp_paths();

// Removes the paths whose removal was deferred (TempListing::defer_removal), at a moment when
// the threads that held the descriptors have let go of them (the end of a run). Returns what
// could not be removed. Safe from any thread.
std::vector<UnremovedTempPath> remove_deferred_temp_paths();

// Whether `error` means that the process or the system is out of descriptors for now.
bool is_out_of_descriptors(const std::error_code& error);

}  // namespace platform
