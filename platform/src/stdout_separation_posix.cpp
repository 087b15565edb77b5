// Descriptor 1 becomes the write end of a pipe; a copy of the old descriptor carries the report.
#include "platform/stdout_separation.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstddef>
#include <memory>

#include "platform/stdio_divert.hpp"
#include "separated_stdout.hpp"

namespace platform {
namespace {

// The read end of the pipe, drained without blocking its writers, and the report's descriptor.
struct PosixPipe {
    int report_fd;
    int read_fd;

    long read(char* buffer, std::size_t size, bool stopping) const {
        pollfd fd{read_fd, POLLIN, 0};
        if (::poll(&fd, 1, stopping ? 0 : 50) <= 0) {
            return 0;  // nothing yet, or interrupted
        }
        const ssize_t got = ::read(read_fd, buffer, size);
        if (got == 0) {
            return -1;  // every writer has gone
        }
        return got > 0 ? static_cast<long>(got) : 0;
    }
    void give_back() const { ::dup2(report_fd, STDOUT_FILENO); }
    void close() const { ::close(read_fd); }
};

}  // namespace

std::unique_ptr<StdoutSeparation> StdoutSeparation::start() {
    std::fflush(console_stdout());
    const int report_fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (report_fd < 0) {
        return nullptr;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        ::close(report_fd);
        return nullptr;
    }
    std::FILE* report = ::fdopen(report_fd, "w");
    if (report == nullptr || ::dup2(fds[1], STDOUT_FILENO) < 0) {
        if (report != nullptr) {
            std::fclose(report);
        } else {
            ::close(report_fd);
        }
        ::close(fds[0]);
        ::close(fds[1]);
        return nullptr;
    }
    ::close(fds[1]);
    // The reader must not block the pipe's writers: it is drained while they write.
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    return std::make_unique<SeparatedStdout<PosixPipe>>(report, PosixPipe{report_fd, fds[0]});
}

}  // namespace platform
