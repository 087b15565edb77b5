// Windows paths are UTF-16: made from UTF-8 and shown as UTF-8 by the program's own conversion.
#include "platform/path_text.hpp"

#include "windows_text.hpp"

namespace platform {

std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(windows::widen(text));
}

std::string path_to_utf8(const std::filesystem::path& path) {
    return windows::narrow(path.native());
}

}  // namespace platform
