// Symbolic links on POSIX systems.
#include <system_error>

#include "make_link.hpp"

namespace quorl::testing {

// Makes, recognises and removes symbolic links with std::filesystem; make_link hands a failure
// back as text, while remove_link drops it.
std::string make_link(const std::filesystem::path& target, const std::filesystem::path& at,
                      bool directory) {
    std::error_code error;
    if (directory) {
        std::filesystem::create_directory_symlink(target, at, error);
    } else {
        std::filesystem::create_symlink(target, at, error);
    }
    return error ? error.message() : std::string();
}

bool shows_as_link(const std::filesystem::path& at) {
    // symlink_status examines the link itself; status would follow it and report the type of the
    // target.
    return std::filesystem::is_symlink(std::filesystem::symlink_status(at));
}

void remove_link(const std::filesystem::path& at) {
    std::error_code ignored;
    std::filesystem::remove(at, ignored);
}

}  // namespace quorl::testing
