// Directory handles on POSIX: *at() calls relative to a directory descriptor, O_NOFOLLOW on every
// name, O_CLOEXEC on every descriptor, and flock() for locks.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "dir_handle.hpp"
#include "dir_handle_shared.hpp"
#include "tool_error.hpp"

namespace quorl {
namespace {

// Implements the directory handle as an owned descriptor, with entries looked up by name relative
// to it. New content goes through write_temp() first and is then put under its final name in one
// step, by rename or by link, so a reader does not meet a half-written file. Failed system calls
// become ToolError, except where absence or a lock held elsewhere is an expected answer and yields
// nullopt or false. As later calls can overwrite errno, it is saved before any cleanup or further
// examination of the entry.
std::string describe_errno(int error) {
    return std::generic_category().message(error);
}

// Handles are kept as intptr_t in the shared header; on POSIX the value is a descriptor or -1, so
// narrowing loses nothing.
int fd_of(std::intptr_t native) {
    return static_cast<int>(native);
}

// Closes a descriptor on every way out of a scope.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }
    // Hands the descriptor to the caller, who must close it; the destructor then finds -1 and does
    // nothing.
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

EntryKind kind_of(mode_t mode) {
    if (S_ISREG(mode)) {
        return EntryKind::regular;
    }
    if (S_ISDIR(mode)) {
        return EntryKind::directory;
    }
    if (S_ISLNK(mode)) {
        return EntryKind::symlink;
    }
    return EntryKind::other;
}

// Returns true only when every byte was handed to the system; empty content succeeds without a
// write.
bool write_all(int fd, std::string_view content) {
    while (!content.empty()) {
        const auto written = ::write(fd, content.data(), content.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        // A write may take only part of the data: if 4 of 10 bytes were accepted, the next round
        // offers the remaining 6.
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// A fully written and flushed temporary file in the directory, open, under a fresh name.
struct TempFile {
    std::string name;
    Fd fd;
};

// The descriptor closes itself, but the file stays: the caller must rename or unlink the returned
// name on each of its paths.
TempFile write_temp(int dir, const std::filesystem::path& dir_path, const std::string& target,
                    std::string_view content) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        auto name = temp_name_for(target);
        // O_EXCL: two writers never share a temporary file.
        Fd fd(::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       0666));
        // The name is taken, so another one is requested, up to 16 attempts in all.
        if (fd.get() < 0 && errno == EEXIST) {
            continue;
        }
        if (fd.get() < 0) {
            throw ToolError(fmt::format("cannot create a temporary file in {}: {}",
                                        dir_path.string(), describe_errno(errno)));
        }
        // The fsync comes before the file gets its final name, so that after a crash the name does
        // not refer to content that never reached the disk.
        if (!write_all(fd.get(), content) || ::fsync(fd.get()) != 0) {
            const int error = errno;
            ::unlinkat(dir, name.c_str(), 0);
            throw ToolError(fmt::format("cannot write {}: {}", (dir_path / name).string(),
                                        describe_errno(error)));
        }
        // Fd can be neither copied nor moved, so the descriptor is released into a new Fd built in
        // place.
        return {std::move(name), Fd(fd.release())};
    }
    throw ToolError(fmt::format("cannot create a temporary file in {}", dir_path.string()));
}

}  // namespace

// The source is left with -1, so only one of the two objects closes the descriptor and thereby
// ends the lock.
FileLock::FileLock(FileLock&& other) noexcept : native_(std::exchange(other.native_, -1)) {}

FileLock::~FileLock() {
    // Closing the only descriptor of the open file releases its flock().
    if (native_ >= 0) {
        ::close(fd_of(native_));
    }
}

// Unlike the lookups by name below, this open has no O_NOFOLLOW. Only ENOENT counts as absent; a
// path that names a file fails because of O_DIRECTORY and throws.
std::optional<DirHandle> DirHandle::open_root(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        throw ToolError(fmt::format("cannot open {}: {}", path.string(), describe_errno(errno)));
    }
    return DirHandle(fd, path);
}

DirHandle DirHandle::create_root(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) {
        throw ToolError(fmt::format("cannot create {}: {}", path.string(), ec.message()));
    }
    // An existing directory is no error for create_directories, so this serves both cases. The
    // directory may still be removed before the open, hence the check.
    auto dir = open_root(path);
    if (!dir) {
        throw ToolError(fmt::format("cannot open {}: it vanished", path.string()));
    }
    return std::move(*dir);
}

DirHandle::DirHandle(DirHandle&& other) noexcept
    : native_(std::exchange(other.native_, -1)), path_(std::move(other.path_)) {}

// After the swap the old descriptor belongs to the other object and is closed when that one is
// destroyed; self-assignment changes nothing.
DirHandle& DirHandle::operator=(DirHandle&& other) noexcept {
    std::swap(native_, other.native_);
    std::swap(path_, other.path_);
    return *this;
}

DirHandle::~DirHandle() {
    if (native_ >= 0) {
        ::close(fd_of(native_));
    }
}

// A link is reported as a symlink even when its target is gone, because the entry itself is
// examined. Errors other than ENOENT throw, so a failed lookup is not mistaken for a missing
// entry.
EntryKind DirHandle::kind(const std::string& name) const {
    struct stat st {};
    if (::fstatat(fd_of(native_), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            return EntryKind::missing;
        }
        throw ToolError(
            fmt::format("cannot examine {}: {}", (path_ / name).string(), describe_errno(errno)));
    }
    return kind_of(st.st_mode);
}

// A directory or a special file gives false; only a link is refused.
bool DirHandle::has_file(const std::string& name) const {
    const auto found = kind(name);
    if (found == EntryKind::symlink) {
        refuse_kind(path_ / name, found, "a regular file");
    }
    return found == EntryKind::regular;
}

// Opening "." again, rather than duplicating the descriptor, gives each listing its own read
// position; a duplicate would share it, and a second listing would begin where the first one
// stopped.
std::vector<std::string> DirHandle::entries() const {
    // fdopendir takes ownership of the descriptor it is given, so it gets a copy.
    const int copy = ::openat(fd_of(native_), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* stream = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (stream == nullptr) {
        const int error = errno;
        // If fdopendir failed, it did not take the copy over, so the copy must be closed here.
        if (copy >= 0) {
            ::close(copy);
        }
        throw ToolError(fmt::format("cannot list {}: {}", path_.string(), describe_errno(error)));
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    ::closedir(stream);
    return names;
}

std::optional<DirHandle> DirHandle::open_dir(const std::string& name) const {
    const int fd =
        ::openat(fd_of(native_), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        return DirHandle(fd, path_ / name);
    }
    const int error = errno;
    // Missing when it was opened: a directory another process makes a moment later (a racing
    // fork) is not one this call found.
    if (error == ENOENT) {
        return std::nullopt;
    }
    // The errno of the failed open does not tell clearly whether a link or a file was in the way,
    // so the entry is examined to choose the message. If it turns out to be a directory, the cause
    // lies elsewhere, such as missing permission, and the saved error is reported.
    const auto found = kind(name);
    if (found == EntryKind::missing) {
        return std::nullopt;
    }
    if (found != EntryKind::directory) {
        refuse_kind(path_ / name, found, "a directory");
    }
    throw ToolError(
        fmt::format("cannot open {}: {}", (path_ / name).string(), describe_errno(error)));
}

std::pair<DirHandle, bool> DirHandle::make_dir(const std::string& name) const {
    // The umask reduces the 0777. EEXIST is accepted because the directory may have been there
    // before or been made by another process; open_dir() then refuses a link or a file under that
    // name.
    bool created = ::mkdirat(fd_of(native_), name.c_str(), 0777) == 0;
    if (!created && errno != EEXIST) {
        throw ToolError(
            fmt::format("cannot create {}: {}", (path_ / name).string(), describe_errno(errno)));
    }
    auto dir = open_dir(name);
    if (!dir) {
        throw ToolError(fmt::format("cannot open {}: it vanished", (path_ / name).string()));
    }
    return {std::move(*dir), created};
}

std::optional<std::string> DirHandle::read_file(const std::string& name) const {
    // O_NONBLOCK: a FIFO under the name must not hang the open; it is refused below.
    Fd fd(::openat(fd_of(native_), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    const auto path = path_ / name;
    if (fd.get() < 0) {
        const int error = errno;
        // Covers both a missing file and an entry that cannot be opened this way, such as a link,
        // which O_NOFOLLOW rejects.
        const auto found = kind(name);
        if (found == EntryKind::missing) {
            return std::nullopt;
        }
        if (found != EntryKind::regular) {
            refuse_kind(path, found, "a regular file");
        }
        throw ToolError(fmt::format("cannot open {}: {}", path.string(), describe_errno(error)));
    }
    struct stat st {};
    // Examines the open descriptor, not the name, so the check applies to the very file that is
    // read below.
    if (::fstat(fd.get(), &st) != 0) {
        throw ToolError(fmt::format("cannot read {}: {}", path.string(), describe_errno(errno)));
    }
    if (!S_ISREG(st.st_mode)) {
        refuse_kind(path, kind_of(st.st_mode), "a regular file");
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        const auto got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throw ToolError(
                fmt::format("cannot read {}: {}", path.string(), describe_errno(errno)));
        }
        // Zero marks the end of the file; an empty file therefore gives an empty string, while
        // nullopt is kept for a missing one.
        if (got == 0) {
            return content;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

void DirHandle::replace_file(const std::string& name, std::string_view content) const {
    const int dir = fd_of(native_);
    const auto path = path_ / name;
    struct stat old {};
    // The entry itself is examined, so a link is seen as a link and refused. The mode found here
    // is used again once the temporary file is written.
    const bool exists = ::fstatat(dir, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) {
        throw ToolError(fmt::format("cannot examine {}: {}", path.string(), describe_errno(errno)));
    }
    if (exists && !S_ISREG(old.st_mode)) {
        refuse_kind(path, kind_of(old.st_mode), "a regular file");
    }
    auto temp = write_temp(dir, path_, name, content);
    // The mask keeps the permission, set-id and sticky bits and drops the file type: 0100600
    // becomes 0600. Doing this before the rename means the target never shows the temporary file's
    // mode.
    if (exists && ::fchmod(temp.fd.get(), old.st_mode & 07777) != 0) {
        const int error = errno;
        ::unlinkat(dir, temp.name.c_str(), 0);
        throw ToolError(fmt::format("cannot set the mode of {}: {}", (path_ / temp.name).string(),
                                    describe_errno(error)));
    }
    // The rename swaps the name over in one step: a reader opens either the old file or the
    // complete new one.
    if (::renameat(dir, temp.name.c_str(), dir, name.c_str()) != 0) {
        const int error = errno;
        ::unlinkat(dir, temp.name.c_str(), 0);
        throw ToolError(fmt::format("cannot replace {}: {}", path.string(), describe_errno(error)));
    }
}

std::optional<FileIdentity> DirHandle::create_file(const std::string& name,
                                                   std::string_view content) const {
    const int dir = fd_of(native_);
    auto temp = write_temp(dir, path_, name, content);
    struct stat st {};
    // The identity can be taken before the file has its final name, because both a hard link and a
    // rename keep the device and inode.
    if (::fstat(temp.fd.get(), &st) != 0) {
        const int error = errno;
        ::unlinkat(dir, temp.name.c_str(), 0);
        throw ToolError(fmt::format("cannot examine {}: {}", (path_ / temp.name).string(),
                                    describe_errno(error)));
    }
    // link() fails with EEXIST when anything, even a dangling link, has the name: the check for an
    // existing file and the creation are one step.
    int placed = ::linkat(dir, temp.name.c_str(), dir, name.c_str(), 0);
    // Saved before the temporary name is unlinked. That unlink drops the spare name after a link;
    // after a successful rename the name is already gone and the call fails without effect.
    int error = errno;
    if (placed != 0 && (error == EPERM || error == EOPNOTSUPP)) {
        // A file system without hard links: an exclusive rename is the same single step.
        placed = ::renameat2(dir, temp.name.c_str(), dir, name.c_str(), RENAME_NOREPLACE);
        error = errno;
    }
    ::unlinkat(dir, temp.name.c_str(), 0);
    if (placed != 0) {
        // Both ways of placing the file report a taken name with EEXIST, which is an answer to the
        // caller and not a failure.
        if (error == EEXIST) {
            return std::nullopt;
        }
        throw ToolError(
            fmt::format("cannot create {}: {}", (path_ / name).string(), describe_errno(error)));
    }
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                        static_cast<std::uint64_t>(st.st_ino)};
}

bool DirHandle::remove_file(const std::string& name) const {
    const auto found = kind(name);
    if (found == EntryKind::missing) {
        return false;
    }
    if (found != EntryKind::regular) {
        refuse_kind(path_ / name, found, "a regular file");
    }
    // Should the name be swapped for a directory meanwhile, unlinkat without AT_REMOVEDIR fails;
    // swapped for a link, it removes the link itself and never what it points to.
    if (::unlinkat(fd_of(native_), name.c_str(), 0) != 0) {
        // The file vanished after kind() had seen it, which counts the same as never having been
        // there.
        if (errno == ENOENT) {
            return false;
        }
        throw ToolError(
            fmt::format("cannot remove {}: {}", (path_ / name).string(), describe_errno(errno)));
    }
    return true;
}

// Compares device and inode, so a different file that has since taken the name is left alone.
// Failures are not reported, as the method is noexcept and returns nothing.
void DirHandle::remove_created_file(const std::string& name,
                                    const FileIdentity& identity) const noexcept {
    struct stat st {};
    if (::fstatat(fd_of(native_), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                     static_cast<std::uint64_t>(st.st_ino)} == identity) {
        ::unlinkat(fd_of(native_), name.c_str(), 0);
    }
}

void DirHandle::remove_empty_dir(const std::string& name) const noexcept {
    // Fails, harmlessly, for a directory that is not empty and for anything not a directory.
    ::unlinkat(fd_of(native_), name.c_str(), AT_REMOVEDIR);
}

// The lock file itself stays in the directory after release, since FileLock only closes its
// descriptor.
std::optional<FileLock> DirHandle::try_lock(const std::string& name) const {
    Fd fd(::openat(fd_of(native_), name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd.get() < 0) {
        const int error = errno;
        if (kind(name) == EntryKind::symlink) {
            refuse_kind(path_ / name, EntryKind::symlink, "a regular file");
        }
        throw ToolError(
            fmt::format("cannot open {}: {}", (path_ / name).string(), describe_errno(error)));
    }
    // LOCK_NB makes a held lock fail at once instead of waiting. The lock belongs to the open
    // file, so a second try_lock() in the same process is also turned away while the first lock
    // lives.
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            return std::nullopt;
        }
        if (errno != EINTR) {
            throw ToolError(
                fmt::format("cannot lock {}: {}", (path_ / name).string(), describe_errno(errno)));
        }
    }
    // Ownership moves to the FileLock; were the descriptor closed by Fd here, the lock would be
    // lost on return.
    return FileLock(fd.release());
}

}  // namespace quorl
