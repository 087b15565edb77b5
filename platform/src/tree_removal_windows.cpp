// Windows opens no descriptor per level that could run out; the library's removal serves, with a
// tree that is already gone counted as removed.
#include "platform/tree_removal.hpp"

namespace platform {

std::error_code remove_tree(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::remove_all(path, error);
    if (error == std::errc::no_such_file_or_directory) {
        return {};
    }
    return error;
}

}  // namespace platform
