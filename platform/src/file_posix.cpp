// Files opened through the C library, which takes the 'e' and 'x' mode letters itself.
#include <string>

#include "platform/file.hpp"

namespace platform {

std::FILE* open_file(const std::filesystem::path& path, std::string_view mode) {
    return std::fopen(path.c_str(), std::string(mode).c_str());
}

}  // namespace platform
