// Files opened through the C library, which takes the 'e' and 'x' mode letters itself.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "platform/file.hpp"

namespace platform {

std::FILE* open_file(const std::filesystem::path& path, std::string_view mode) {
    return std::fopen(path.c_str(), std::string(mode).c_str());
}

std::FILE* open_special_for_writing(const std::filesystem::path& path,
                                    std::chrono::milliseconds wait) {
    // A blocking open of a pipe has no time limit: the open is tried again until the bound.
    const auto until = std::chrono::steady_clock::now() + wait;
    int fd = -1;
    for (;;) {
        fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0 || errno != ENXIO || std::chrono::steady_clock::now() >= until) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (fd < 0) {
        return nullptr;
    }
    // Once open, writes wait for the reader as any write to a pipe does.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

}  // namespace platform
