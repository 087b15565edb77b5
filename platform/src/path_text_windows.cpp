// Windows paths are UTF-16: made from UTF-8 and shown as UTF-8 by the program's own conversion.
#include "platform/path_text.hpp"

#include <algorithm>
#include <string>

#include "windows_text.hpp"

namespace platform {

std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(windows::widen(text));
}

std::string path_to_utf8(const std::filesystem::path& path) {
    // A path joined from a build-time "Z:/…" and a relative part would show both separators.
    std::wstring text = path.native();
    std::replace(text.begin(), text.end(), L'/', L'\\');
    return windows::narrow(text);
}

}  // namespace platform
