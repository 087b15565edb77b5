// The C library's stdout and stderr replaced by unbuffered cookie streams (a C library
// extension): each write call reaches the divert function whole, on the thread that made it.
#include "platform/stdio_divert.hpp"

#include <mutex>

namespace platform {
namespace {

std::FILE* g_console_out = nullptr;
std::FILE* g_console_err = nullptr;
StdioDivert g_divert = nullptr;

ssize_t write_through(StdStream stream, const char* bytes, std::size_t size) {
    if (g_divert(stream, std::string_view(bytes, size))) {
        return static_cast<ssize_t>(size);
    }
    std::FILE* console = stream == StdStream::out ? g_console_out : g_console_err;
    if (std::fwrite(bytes, 1, size, console) != size || std::fflush(console) != 0) {
        return -1;
    }
    return static_cast<ssize_t>(size);
}

ssize_t write_out(void*, const char* bytes, std::size_t size) {
    return write_through(StdStream::out, bytes, size);
}

ssize_t write_err(void*, const char* bytes, std::size_t size) {
    return write_through(StdStream::err, bytes, size);
}

std::FILE* open_diverted(cookie_write_function_t* write) {
    const cookie_io_functions_t functions{nullptr, write, nullptr, nullptr};
    std::FILE* stream = ::fopencookie(nullptr, "w", functions);
    if (stream != nullptr) {
        // Unbuffered: no bytes of one thread wait in a buffer that another thread's write flushes.
        std::setvbuf(stream, nullptr, _IONBF, 0);
    }
    return stream;
}

}  // namespace

void divert_c_stdio(StdioDivert divert) {
    static std::once_flag once;
    std::call_once(once, [divert] {
        g_console_out = stdout;
        g_console_err = stderr;
        g_divert = divert;
        std::FILE* out = open_diverted(&write_out);
        std::FILE* err = open_diverted(&write_err);
        if (out == nullptr || err == nullptr) {
            return;  // printing then goes to the console, uncaptured, as before
        }
        std::fflush(stdout);
        stdout = out;
        stderr = err;
    });
}

std::FILE* console_stdout() {
    return g_console_out != nullptr ? g_console_out : stdout;
}

std::FILE* console_stderr() {
    return g_console_err != nullptr ? g_console_err : stderr;
}

}  // namespace platform
