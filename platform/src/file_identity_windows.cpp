// File identity on Windows from an open handle: the library's comparison goes through C library
// calls that take no extended-length (`\\?\`) path.
#include <windows.h>

#include <optional>

#include "platform/file_identity.hpp"

namespace platform {
namespace {

std::optional<BY_HANDLE_FILE_INFORMATION> identity_of(const std::filesystem::path& path) {
    // No access asked for: reading the identity needs none, and a directory opens only with
    // backup semantics.
    const HANDLE handle =
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    return known ? std::optional{info} : std::nullopt;
}

}  // namespace

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
    const auto first = identity_of(a);
    const auto second = identity_of(b);
    return first && second && first->dwVolumeSerialNumber == second->dwVolumeSerialNumber &&
           first->nFileIndexHigh == second->nFileIndexHigh &&
           first->nFileIndexLow == second->nFileIndexLow;
}

}  // namespace platform
