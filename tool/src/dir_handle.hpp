// Open directories, and the file operations the tool performs relative to them.
//
// Every file under the family home or beside the registry is reached from an open directory one
// plain name at a time, never following a symbolic link, so a path component swapped for a link
// between a check and its use cannot redirect a read, a write or a delete. The platform side is
// dir_handle_<platform>.cpp. Handles the tool opens are not inherited by child processes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorl {

enum class EntryKind { missing, regular, directory, symlink, other };

// Which file a name referred to when it was created, so that undoing removes that file only.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// An exclusive advisory lock, released when destroyed.
class FileLock {
  public:
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&&) = delete;
    ~FileLock();

  private:
    friend class DirHandle;
    explicit FileLock(std::intptr_t native) : native_(native) {}
    std::intptr_t native_;
};

class DirHandle {
  public:
    // Opens a directory named by the user (KESH_HOME, the working directory), following links in
    // its path, since the user chose it. nullopt when nothing exists there.
    static std::optional<DirHandle> open_root(const std::filesystem::path& path);
    // The same, creating the directory and its parents when missing.
    static DirHandle create_root(const std::filesystem::path& path);

    DirHandle(DirHandle&& other) noexcept;
    DirHandle& operator=(DirHandle&& other) noexcept;
    ~DirHandle();

    // The path the handle was opened by; for messages only, never for access.
    const std::filesystem::path& path() const { return path_; }

    EntryKind kind(const std::string& name) const;
    // Whether a regular file has the name; a link throws ToolError.
    bool has_file(const std::string& name) const;
    // Names of the entries, "." and ".." excluded, in no particular order.
    std::vector<std::string> entries() const;

    // The subdirectory; nullopt when missing. A link or anything but a directory throws ToolError.
    std::optional<DirHandle> open_dir(const std::string& name) const;
    // The subdirectory, created when missing; `second` tells whether this call created it.
    std::pair<DirHandle, bool> make_dir(const std::string& name) const;

    // The bytes of a regular file; nullopt when missing. A link or anything but a regular file
    // throws ToolError.
    std::optional<std::string> read_file(const std::string& name) const;
    // Writes a temporary file beside the target and renames it over the target, keeping the
    // permission bits of the file it replaces. Refuses to replace a link or a non-regular file.
    void replace_file(const std::string& name, std::string_view content) const;
    // Puts a new file with the whole content in place only if nothing exists under the name
    // (nullopt otherwise); readers never see it partly written.
    std::optional<FileIdentity> create_file(const std::string& name,
                                            std::string_view content) const;

    // Removes a regular file; false when nothing is there. A link or anything else throws
    // ToolError and is left alone.
    bool remove_file(const std::string& name) const;
    // Removes the file only while the name still refers to the one identified; for undoing.
    void remove_created_file(const std::string& name, const FileIdentity& identity) const noexcept;
    // Removes the subdirectory if it is empty; anything else is left as it is.
    void remove_empty_dir(const std::string& name) const noexcept;

    // Takes the exclusive lock on the named lock file (created when missing), or nullopt at once
    // when another holder has it.
    std::optional<FileLock> try_lock(const std::string& name) const;

  private:
    DirHandle(std::intptr_t native, std::filesystem::path path)
        : native_(native), path_(std::move(path)) {}
    std::intptr_t native_;
    std::filesystem::path path_;
};

}  // namespace quorl
