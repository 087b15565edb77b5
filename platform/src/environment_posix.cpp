// Environment variables and terminal detection on POSIX systems.
#include "platform/environment.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/stdio_divert.hpp"

namespace platform {

std::optional<std::string> get_env(std::string_view name) {
    // A name with '=' or NUL cannot be a variable's name; getenv would match the wrong entry.
    if (name.empty() || name.find_first_of(std::string_view("=\0", 2)) != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string key(name);
    const char* value = std::getenv(key.c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

bool stdout_is_terminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}

void occupy_closed_standard_streams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            // Opens the lowest free descriptor, which is `fd` once the ones below are taken.
            const int taken = ::open("/dev/null", O_RDONLY);
            if (taken >= 0 && taken != fd) {
                ::close(taken);
            }
        }
    }
}

void write_to_standard_error(std::string_view text) {
    while (!text.empty()) {
        // Standard error as the run found it, whatever a test made of descriptor 2 since.
        const ssize_t written = ::write(::fileno(console_stderr()), text.data(), text.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace platform
