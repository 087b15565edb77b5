// The running executable's path from the module file name of the process's own image.
#include <windows.h>

#include <string>
#include <system_error>

#include "platform/executable.hpp"

namespace platform {

std::optional<std::filesystem::path> current_executable() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return std::nullopt;
        }
        if (length < buffer.size()) {
            buffer.resize(length);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    std::error_code error;
    auto resolved = std::filesystem::canonical(std::filesystem::path(buffer), error);
    if (error) {
        return std::filesystem::path(buffer);
    }
    return resolved;
}

}  // namespace platform
