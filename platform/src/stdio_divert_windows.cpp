// C stdio on Windows: the C library there offers no stream that calls the program back on each
// write, so stdout and stderr stay as they are and a test's printf output is not captured.
#include "platform/stdio_divert.hpp"

namespace platform {

void divert_c_stdio(StdioDivert) {}

std::FILE* console_stdout() {
    return stdout;
}

std::FILE* console_stderr() {
    return stderr;
}

void renew_console_streams() {}

}  // namespace platform
