// A directory's names are read whole and the directory closed before anything in it is removed,
// so the removal holds one descriptor at most; entries are examined by lstat, so a link is
// removed, never followed.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/tree_removal.hpp"

namespace platform {
namespace {

std::error_code error_of(int error) {
    return {error, std::generic_category()};
}

// The names in `dir`, without "." and "..".
std::error_code read_names(const std::string& dir, std::vector<std::string>& names) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return error_of(errno);
    }
    DIR* const stream = ::fdopendir(fd);
    if (stream == nullptr) {
        const int error = errno;
        ::close(fd);
        return error_of(error);
    }
    std::error_code result;
    for (;;) {
        errno = 0;
        const dirent* const entry = ::readdir(stream);
        if (entry == nullptr) {
            if (errno != 0) {
                result = error_of(errno);
            }
            break;
        }
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(stream);
    return result;
}

// Keeps the first error; a missing entry is not one.
void keep_first(std::error_code& first, int error) {
    if (!first && error != 0 && error != ENOENT) {
        first = error_of(error);
    }
}

void remove_entry(const std::string& path, std::error_code& first) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        keep_first(first, errno);
        return;
    }
    if (!S_ISDIR(info.st_mode)) {
        if (::unlink(path.c_str()) != 0) {
            keep_first(first, errno);
        }
        return;
    }
    std::vector<std::string> names;
    if (const std::error_code error = read_names(path, names)) {
        keep_first(first, error.value());
    }
    for (const std::string& name : names) {
        remove_entry(path + "/" + name, first);
    }
    if (::rmdir(path.c_str()) != 0) {
        keep_first(first, errno);
    }
}

}  // namespace

std::error_code remove_tree(const std::filesystem::path& path) {
    std::error_code first;
    remove_entry(path.native(), first);
    return first;
}

}  // namespace platform
