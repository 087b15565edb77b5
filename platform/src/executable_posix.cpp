// The running executable from /proc/self/exe, the kernel's own record of it.
#include "platform/executable.hpp"

#include <system_error>

namespace platform {

std::optional<std::filesystem::path> current_executable() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || path.empty()) {
        return std::nullopt;
    }
    return path;
}

}  // namespace platform
