// Descriptor 1 and the standard output handle become the write end of a pipe; a copy of the old
// descriptor carries the report.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <memory>

#include "platform/stdio_divert.hpp"
#include "platform/stdout_separation.hpp"
#include "separated_stdout.hpp"

namespace platform {
namespace {

void point_standard_output_at_descriptor_1() {
    SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(1)));
}

// The read end of the pipe and the report's descriptor. Polled rather than blocked on: a child
// that inherited the write end must not keep the reader (and the run's end) waiting.
struct WindowsPipe {
    int report_fd;
    HANDLE read_end;

    long read(char* buffer, std::size_t size, bool stopping) const {
        DWORD available = 0;
        if (!PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr)) {
            return -1;  // every writer has gone
        }
        if (available == 0) {
            if (!stopping) {
                Sleep(20);
            }
            return 0;
        }
        DWORD got = 0;
        const DWORD want = available < size ? available : static_cast<DWORD>(size);
        if (!ReadFile(read_end, buffer, want, &got, nullptr)) {
            return -1;
        }
        return static_cast<long>(got);
    }
    void give_back() const {
        _dup2(report_fd, 1);
        point_standard_output_at_descriptor_1();
    }
    void close() const { CloseHandle(read_end); }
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
    return std::make_unique<SeparatedStdout<WindowsPipe>>(report, WindowsPipe{report_fd, read});
}

}  // namespace platform
