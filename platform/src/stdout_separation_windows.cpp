// Descriptor 1 and the standard output handle become the write end of a pipe; a copy of the old
// descriptor carries the report.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "platform/stdio_divert.hpp"
#include "platform/stdout_separation.hpp"

namespace platform {
namespace {

void point_standard_output_at_descriptor_1() {
    SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(1)));
}

class WindowsSeparation final : public StdoutSeparation {
  public:
    WindowsSeparation(int report_fd, std::FILE* report, HANDLE read)
        : report_fd_(report_fd), report_(report), read_(read) {
        reader_ = std::thread([this] { drain(); });
    }
    ~WindowsSeparation() override {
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
        _dup2(report_fd_, 1);
        point_standard_output_at_descriptor_1();
        stop_ = true;
        reader_.join();
        CloseHandle(read_);
        return std::move(collected_);
    }

  private:
    // Polls rather than blocks: a child that inherited the write end must not keep the reader
    // (and the run's end) waiting.
    void drain() {
        char buffer[4096];
        for (;;) {
            DWORD available = 0;
            if (!PeekNamedPipe(read_, nullptr, 0, nullptr, &available, nullptr)) {
                return;  // every writer has gone
            }
            if (available == 0) {
                if (stop_) {
                    return;
                }
                Sleep(20);
                continue;
            }
            DWORD got = 0;
            const DWORD want = available < sizeof buffer ? available : DWORD{sizeof buffer};
            if (!ReadFile(read_, buffer, want, &got, nullptr)) {
                return;
            }
            collected_.append(buffer, got);
        }
    }

    int report_fd_;
    std::FILE* report_;
    HANDLE read_;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    bool finished_ = false;
    std::string collected_;
};

}  // namespace

std::unique_ptr<StdoutSeparation> StdoutSeparation::start() {
    std::fflush(console_stdout());
    const int report_fd = _dup(1);
    if (report_fd < 0) {
        return nullptr;
    }
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!CreatePipe(&read, &write, nullptr, 0)) {
        _close(report_fd);
        return nullptr;
    }
    const int write_fd = _open_osfhandle(reinterpret_cast<intptr_t>(write), _O_WRONLY | _O_BINARY);
    std::FILE* report = _fdopen(report_fd, "wb");
    if (write_fd < 0 || report == nullptr || _dup2(write_fd, 1) != 0) {
        if (write_fd >= 0) {
            _close(write_fd);
        } else {
            CloseHandle(write);
        }
        if (report != nullptr) {
            std::fclose(report);
        } else {
            _close(report_fd);
        }
        CloseHandle(read);
        return nullptr;
    }
    _close(write_fd);
    _setmode(1, _O_BINARY);
    point_standard_output_at_descriptor_1();
    return std::make_unique<WindowsSeparation>(report_fd, report, read);
}

}  // namespace platform
