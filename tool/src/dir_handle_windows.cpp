// Directory handles on Windows. Every name inside is opened with FILE_FLAG_OPEN_REPARSE_POINT and
// refused when it is a reparse point (a symbolic link or a junction), and every file or directory
// the tool opens must be found, by its final path, inside the directory the handle holds: a
// directory renamed away and replaced by a link meanwhile is refused rather than followed.
// Names are exact: the file system finds `TESTID` when only `testid` exists (and a short 8.3
// name for a long one), so an entry whose own name on disk differs from the name asked for counts
// as missing, as it would on a system that compares names byte for byte. Locks are LockFileEx
// locks. No handle is inheritable.
#include <windows.h>

#include <fmt/format.h>

#include <string>
#include <system_error>
#include <vector>

#include "dir_handle.hpp"
#include "dir_handle_shared.hpp"
#include "tool_error.hpp"

namespace quorl {
namespace {

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::string describe(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0 || text == nullptr) {
        return fmt::format("system error {}", error);
    }
    std::wstring wide(text, length);
    LocalFree(text);
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L'.' ||
                             wide.back() == L' ')) {
        wide.pop_back();
    }
    const auto u8 = std::filesystem::path(wide).u8string();
    return std::string(u8.begin(), u8.end());
}

// Names are UTF-8 in the tool and UTF-16 on the system.
std::filesystem::path child(const std::filesystem::path& dir, const std::string& name) {
    return dir / std::filesystem::path(std::u8string(name.begin(), name.end()));
}

class Handle {
  public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (valid()) {
            CloseHandle(handle_);
        }
    }
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

  private:
    HANDLE handle_;
};

bool is_missing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

EntryKind kind_of(DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return EntryKind::symlink;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return EntryKind::directory;
    }
    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
        return EntryKind::other;
    }
    return EntryKind::regular;
}

BY_HANDLE_FILE_INFORMATION info_of(HANDLE handle, const std::filesystem::path& path) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) {
        throw ToolError(
            fmt::format("cannot examine {}: {}", path_text(path), describe(GetLastError())));
    }
    return info;
}

FileIdentity identity_of(const BY_HANDLE_FILE_INFORMATION& info) {
    return FileIdentity{
        info.dwVolumeSerialNumber,
        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32U) | info.nFileIndexLow};
}

// A fully written, flushed and closed temporary file in the directory, under a fresh name.
struct TempFile {
    std::filesystem::path path;
    FileIdentity identity;
};

TempFile write_temp(const std::filesystem::path& dir, const std::string& target,
                    std::string_view content) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        const auto path = child(dir, temp_name_for(target));
        // CREATE_NEW: two writers never share a temporary file.
        Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!file.valid() && GetLastError() == ERROR_FILE_EXISTS) {
            continue;
        }
        if (!file.valid()) {
            throw ToolError(fmt::format("cannot create a temporary file in {}: {}", path_text(dir),
                                        describe(GetLastError())));
        }
        std::string_view rest = content;
        bool written = true;
        while (written && !rest.empty()) {
            DWORD done = 0;
            const auto chunk = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 1U << 30U));
            written = WriteFile(file.get(), rest.data(), chunk, &done, nullptr) != 0 && done > 0;
            rest.remove_prefix(done);
        }
        if (!written || !FlushFileBuffers(file.get())) {
            const DWORD error = GetLastError();
            CloseHandle(file.release());
            DeleteFileW(path.c_str());
            throw ToolError(fmt::format("cannot write {}: {}", path_text(path), describe(error)));
        }
        const auto identity = identity_of(info_of(file.get(), path));
        return {path, identity};
    }
    throw ToolError(fmt::format("cannot create a temporary file in {}", path_text(dir)));
}

// Opens a name without following a reparse point; invalid when it cannot be opened.
HANDLE open_entry(const std::filesystem::path& path, DWORD access, DWORD disposition,
                  DWORD flags = 0) {
    return CreateFileW(path.c_str(), access, share_all, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | flags, nullptr);
}

// A directory handle, shared for deletion too, so that an emptied directory can be removed while
// it is open, as on other systems.
HANDLE open_directory(const std::filesystem::path& path, DWORD flags) {
    return CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, share_all, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

// Makes the directory and those above it that are missing, with the system's own calls: the
// library's goes through C library calls that take no extended-length (`\\?\`) path under
// wine. ERROR_SUCCESS, or the error that stopped it.
DWORD create_directories(const std::wstring& path) {
    if (CreateDirectoryW(path.c_str(), nullptr)) {
        return ERROR_SUCCESS;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS) {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                   ? ERROR_SUCCESS
                   : ERROR_ALREADY_EXISTS;
    }
    const std::size_t separator = path.find_last_of(L"\\/");
    if (error != ERROR_PATH_NOT_FOUND || separator == std::wstring::npos || separator == 0) {
        return error;
    }
    if (const DWORD parent = create_directories(path.substr(0, separator));
        parent != ERROR_SUCCESS) {
        return parent;
    }
    return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS
               ? ERROR_SUCCESS
               : GetLastError();
}

// The path the system resolves an open handle to, links and renames included.
std::wstring final_path(HANDLE handle) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0);
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length);
    }
}

// The path of an open handle within its volume, with the volume's serial number in front: what
// is left when the final path cannot be had (wine gives none past 260 characters).
std::wstring volume_path(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    std::vector<char> buffer(sizeof(FILE_NAME_INFO) + 32768 * sizeof(wchar_t));
    auto* name = reinterpret_cast<FILE_NAME_INFO*>(buffer.data());
    if (!GetFileInformationByHandle(handle, &info) ||
        !GetFileInformationByHandleEx(handle, FileNameInfo, name,
                                      static_cast<DWORD>(buffer.size()))) {
        return {};
    }
    return std::to_wstring(info.dwVolumeSerialNumber) + L":" +
           std::wstring(name->FileName, name->FileNameLength / sizeof(wchar_t));
}

// Refuses an opened entry that is not the name itself inside the held directory.
void check_inside(HANDLE dir, HANDLE entry, const std::string& name,
                  const std::filesystem::path& path) {
    std::wstring expected = final_path(dir);
    std::wstring actual = final_path(entry);
    if (expected.empty() || actual.empty()) {
        expected = volume_path(dir);
        actual = volume_path(entry);
    }
    if (!expected.empty() && expected.back() != L'\\') {
        expected += L'\\';
    }
    expected += std::filesystem::path(std::u8string(name.begin(), name.end())).wstring();
    if (expected.size() <= 1 || actual.empty() ||
        CompareStringOrdinal(expected.c_str(), static_cast<int>(expected.size()), actual.c_str(),
                             static_cast<int>(actual.size()), TRUE) != CSTR_EQUAL) {
        // Named for what it is when the name shows as a link: some systems (wine) open the
        // target even when asked to open the link itself.
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            refuse_kind(path, EntryKind::symlink, "");
        }
        throw ToolError(
            fmt::format("{} moved while in use; links are not followed", path_text(path)));
    }
}

// Whether the opened entry's own name on disk is the name asked for, byte for byte.
bool has_exact_name(HANDLE entry, const std::string& name) {
    std::wstring actual = final_path(entry);
    if (actual.empty()) {
        actual = volume_path(entry);
    }
    const std::size_t separator = actual.find_last_of(L'\\');
    const std::wstring_view own =
        std::wstring_view(actual).substr(separator == std::wstring::npos ? 0 : separator + 1);
    return own == std::filesystem::path(std::u8string(name.begin(), name.end())).native();
}

std::intptr_t native_of(HANDLE handle) {
    return reinterpret_cast<std::intptr_t>(handle);
}

HANDLE handle_of(std::intptr_t native) {
    return reinterpret_cast<HANDLE>(native);
}

constexpr std::intptr_t no_handle = -1;  // INVALID_HANDLE_VALUE

}  // namespace

FileLock::FileLock(FileLock&& other) noexcept : native_(std::exchange(other.native_, no_handle)) {}

FileLock::~FileLock() {
    // Closing the only handle of the file releases its lock.
    if (native_ != no_handle) {
        CloseHandle(handle_of(native_));
    }
}

std::optional<DirHandle> DirHandle::open_root(const std::filesystem::path& path) {
    Handle dir(open_directory(path, 0));
    if (!dir.valid()) {
        const DWORD error = GetLastError();
        if (is_missing(error)) {
            return std::nullopt;
        }
        throw ToolError(fmt::format("cannot open {}: {}", path_text(path), describe(error)));
    }
    if ((info_of(dir.get(), path).dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        throw ToolError(fmt::format("cannot open {}: not a directory", path_text(path)));
    }
    return DirHandle(native_of(dir.release()), path);
}

DirHandle DirHandle::create_root(const std::filesystem::path& path) {
    if (const DWORD error = create_directories(path.native()); error != ERROR_SUCCESS) {
        throw ToolError(fmt::format("cannot create {}: {}", path_text(path), describe(error)));
    }
    auto dir = open_root(path);
    if (!dir) {
        throw ToolError(fmt::format("cannot open {}: it vanished", path_text(path)));
    }
    return std::move(*dir);
}

DirHandle::DirHandle(DirHandle&& other) noexcept
    : native_(std::exchange(other.native_, no_handle)), path_(std::move(other.path_)) {}

DirHandle& DirHandle::operator=(DirHandle&& other) noexcept {
    std::swap(native_, other.native_);
    std::swap(path_, other.path_);
    return *this;
}

DirHandle::~DirHandle() {
    if (native_ != no_handle) {
        CloseHandle(handle_of(native_));
    }
}

EntryKind DirHandle::kind(const std::string& name) const {
    const auto path = child(path_, name);
    // The directory entry itself: a link is reported, not followed, and the entry's own name
    // shows whether it is this name or only one the file system takes for it.
    WIN32_FIND_DATAW data{};
    const HANDLE search =
        FindFirstFileExW(path.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (is_missing(error)) {
            return EntryKind::missing;
        }
        throw ToolError(fmt::format("cannot examine {}: {}", path_text(path), describe(error)));
    }
    FindClose(search);
    if (std::wstring_view(data.cFileName) != path.filename().native()) {
        return EntryKind::missing;
    }
    return kind_of(data.dwFileAttributes);
}

bool DirHandle::has_file(const std::string& name) const {
    const auto found = kind(name);
    if (found == EntryKind::symlink) {
        refuse_kind(child(path_, name), found, "a regular file");
    }
    return found == EntryKind::regular;
}

std::vector<std::string> DirHandle::entries() const {
    WIN32_FIND_DATAW data{};
    const auto pattern = path_ / L"*";
    const HANDLE search = FindFirstFileW(pattern.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) {
        throw ToolError(
            fmt::format("cannot list {}: {}", path_text(path_), describe(GetLastError())));
    }
    std::vector<std::string> names;
    do {
        const std::wstring_view name = data.cFileName;
        if (name != L"." && name != L"..") {
            const auto u8 = std::filesystem::path(name).u8string();
            names.emplace_back(u8.begin(), u8.end());
        }
    } while (FindNextFileW(search, &data));
    FindClose(search);
    return names;
}

std::optional<DirHandle> DirHandle::open_dir(const std::string& name) const {
    const auto path = child(path_, name);
    Handle dir(open_directory(path, FILE_FLAG_OPEN_REPARSE_POINT));
    if (!dir.valid()) {
        const DWORD error = GetLastError();
        const auto found = kind(name);
        if (found == EntryKind::missing) {
            return std::nullopt;
        }
        if (found != EntryKind::directory) {
            refuse_kind(path, found, "a directory");
        }
        throw ToolError(fmt::format("cannot open {}: {}", path_text(path), describe(error)));
    }
    const EntryKind found = kind_of(info_of(dir.get(), path).dwFileAttributes);
    if (found != EntryKind::directory) {
        refuse_kind(path, found, "a directory");
    }
    check_inside(handle_of(native_), dir.get(), name, path);
    if (!has_exact_name(dir.get(), name)) {
        return std::nullopt;
    }
    return DirHandle(native_of(dir.release()), path);
}

std::pair<DirHandle, bool> DirHandle::make_dir(const std::string& name) const {
    const auto path = child(path_, name);
    const bool created = CreateDirectoryW(path.c_str(), nullptr) != 0;
    if (!created && GetLastError() != ERROR_ALREADY_EXISTS) {
        throw ToolError(
            fmt::format("cannot create {}: {}", path_text(path), describe(GetLastError())));
    }
    auto dir = open_dir(name);
    if (!dir) {
        throw ToolError(
            fmt::format("cannot open {}: it vanished, or an entry of another case "
                        "holds the name",
                        path_text(path)));
    }
    return {std::move(*dir), created};
}

std::optional<std::string> DirHandle::read_file(const std::string& name) const {
    const auto path = child(path_, name);
    Handle file(open_entry(path, GENERIC_READ, OPEN_EXISTING));
    if (!file.valid()) {
        const DWORD error = GetLastError();
        const auto found = kind(name);
        if (found == EntryKind::missing) {
            return std::nullopt;
        }
        if (found != EntryKind::regular) {
            refuse_kind(path, found, "a regular file");
        }
        throw ToolError(fmt::format("cannot open {}: {}", path_text(path), describe(error)));
    }
    if (GetFileType(file.get()) != FILE_TYPE_DISK) {
        refuse_kind(path, EntryKind::other, "a regular file");
    }
    const EntryKind found = kind_of(info_of(file.get(), path).dwFileAttributes);
    if (found != EntryKind::regular) {
        refuse_kind(path, found, "a regular file");
    }
    check_inside(handle_of(native_), file.get(), name, path);
    if (!has_exact_name(file.get(), name)) {
        return std::nullopt;
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
            throw ToolError(
                fmt::format("cannot read {}: {}", path_text(path), describe(GetLastError())));
        }
        if (got == 0) {
            return content;
        }
        content.append(buffer, got);
    }
}

void DirHandle::replace_file(const std::string& name, std::string_view content) const {
    const auto path = child(path_, name);
    const auto found = kind(name);
    if (found != EntryKind::missing && found != EntryKind::regular) {
        refuse_kind(path, found, "a regular file");
    }
    // The replacement keeps the default security of the directory, as the file it replaces had.
    const auto temp = write_temp(path_, name, content);
    if (!MoveFileExW(temp.path.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        DeleteFileW(temp.path.c_str());
        throw ToolError(fmt::format("cannot replace {}: {}", path_text(path), describe(error)));
    }
}

std::optional<FileIdentity> DirHandle::create_file(const std::string& name,
                                                   std::string_view content) const {
    const auto path = child(path_, name);
    const auto temp = write_temp(path_, name, content);
    // A rename without MOVEFILE_REPLACE_EXISTING fails when anything, even a dangling link, has
    // the name: the check for an existing file and the creation are one step.
    if (!MoveFileExW(temp.path.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        DeleteFileW(temp.path.c_str());
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
            return std::nullopt;
        }
        throw ToolError(fmt::format("cannot create {}: {}", path_text(path), describe(error)));
    }
    return temp.identity;
}

bool DirHandle::remove_file(const std::string& name) const {
    const auto path = child(path_, name);
    const auto found = kind(name);
    if (found == EntryKind::missing) {
        return false;
    }
    if (found != EntryKind::regular) {
        refuse_kind(path, found, "a regular file");
    }
    // Examined and deleted through one handle, and only while it is the name itself inside the
    // held directory: a link the system does not show as one (a host link under wine) or a name
    // swapped for a link meanwhile is refused, and what it points to is never removed.
    Handle file(open_entry(path, DELETE | FILE_READ_ATTRIBUTES, OPEN_EXISTING));
    if (!file.valid()) {
        const DWORD error = GetLastError();
        if (is_missing(error)) {
            return false;
        }
        throw ToolError(fmt::format("cannot remove {}: {}", path_text(path), describe(error)));
    }
    const EntryKind opened = kind_of(info_of(file.get(), path).dwFileAttributes);
    if (opened != EntryKind::regular) {
        refuse_kind(path, opened, "a regular file");
    }
    check_inside(handle_of(native_), file.get(), name, path);
    if (!has_exact_name(file.get(), name)) {
        return false;
    }
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition,
                                    sizeof disposition)) {
        throw ToolError(
            fmt::format("cannot remove {}: {}", path_text(path), describe(GetLastError())));
    }
    return true;
}

void DirHandle::remove_created_file(const std::string& name,
                                    const FileIdentity& identity) const noexcept {
    try {
        const auto path = child(path_, name);
        // The file is examined and deleted through one handle, so the check and the removal
        // concern the same file.
        Handle file(open_entry(path, DELETE | FILE_READ_ATTRIBUTES, OPEN_EXISTING));
        if (!file.valid()) {
            return;
        }
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(file.get(), &info) || identity_of(info) != identity) {
            return;
        }
        FILE_DISPOSITION_INFO disposition{TRUE};
        SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition,
                                   sizeof disposition);
    } catch (...) {
        // Undoing is best effort.
    }
}

void DirHandle::remove_empty_dir(const std::string& name) const noexcept {
    try {
        // Fails, harmlessly, for a directory that is not empty and for anything not a directory;
        // a directory link is removed as the link, never what it points to. An entry of another
        // case is another agent's.
        if (kind(name) != EntryKind::missing) {
            RemoveDirectoryW(child(path_, name).c_str());
        }
    } catch (...) {
    }
}

std::optional<FileLock> DirHandle::try_lock(const std::string& name) const {
    const auto path = child(path_, name);
    Handle file(open_entry(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS));
    if (!file.valid()) {
        const DWORD error = GetLastError();
        if (kind(name) == EntryKind::symlink) {
            refuse_kind(path, EntryKind::symlink, "a regular file");
        }
        throw ToolError(fmt::format("cannot open {}: {}", path_text(path), describe(error)));
    }
    const EntryKind found = kind_of(info_of(file.get(), path).dwFileAttributes);
    if (found != EntryKind::regular) {
        refuse_kind(path, found, "a regular file");
    }
    check_inside(handle_of(native_), file.get(), name, path);
    OVERLAPPED whole{};
    if (!LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                    MAXDWORD, &whole)) {
        const DWORD error = GetLastError();
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
            return std::nullopt;
        }
        throw ToolError(fmt::format("cannot lock {}: {}", path_text(path), describe(error)));
    }
    return FileLock(native_of(file.release()));
}

}  // namespace quorl
