// Descriptor 1 becomes the write end of a pipe; a copy of the old descriptor carries the report.
#include "platform/stdout_separation.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "platform/stdio_divert.hpp"

namespace platform {
namespace {

class PosixSeparation final : public StdoutSeparation {
  public:
    PosixSeparation(int report_fd, std::FILE* report, int read_fd)
        : report_fd_(report_fd), report_(report), read_fd_(read_fd) {
        reader_ = std::thread([this] { drain(); });
    }
    ~PosixSeparation() override {
        finish();
        if (report_ != nullptr) {
            std::fclose(report_);
        }
    }

    std::FILE* report_stream() override { return report_; }

    std::string finish() override {
        if (finished_) {
            return {};
        }
        finished_ = true;
        std::fflush(console_stdout());
        std::fflush(report_);
        // Standard output is the report's descriptor again; the pipe's write end closes with it,
        // and the reader takes what is left without waiting for other holders of that end.
        ::dup2(report_fd_, STDOUT_FILENO);
        stop_ = true;
        reader_.join();
        ::close(read_fd_);
        return std::move(collected_);
    }

  private:
    void drain() {
        char buffer[4096];
        for (;;) {
            pollfd fd{read_fd_, POLLIN, 0};
            const int ready = ::poll(&fd, 1, stop_ ? 0 : 50);
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            if (ready <= 0) {
                if (stop_) {
                    return;
                }
                continue;
            }
            const ssize_t got = ::read(read_fd_, buffer, sizeof buffer);
            if (got > 0) {
                collected_.append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                if (got == 0 || stop_) {
                    return;
                }
            }
        }
    }

    int report_fd_;
    std::FILE* report_;
    int read_fd_;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    bool finished_ = false;
    std::string collected_;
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
    return std::make_unique<PosixSeparation>(report_fd, report, fds[0]);
}

}  // namespace platform
