// The C library's stdout and stderr replaced by unbuffered cookie streams (a C library
// extension): each write call reaches the divert function whole, on the thread that made it.
// A program may still reopen either stream: freopen is taken over here so that it reopens the
// C library's own stream, which then stands in stdout's place again. The program's reports go
// through copies of descriptors 1 and 2 made at the start, so that a test that sends the
// standard streams elsewhere (freopen, dup2) sends its own output there and not the reports.
#include "platform/stdio_divert.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <utility>

namespace platform {
namespace {

// The C library's own streams, on descriptors 1 and 2: what is not diverted goes there.
std::FILE* g_stdout_file = nullptr;
std::FILE* g_stderr_file = nullptr;
// The streams put in their place.
std::atomic<std::FILE*> g_diverted_out{nullptr};
std::atomic<std::FILE*> g_diverted_err{nullptr};
// Over the copies of descriptors 1 and 2.
std::FILE* g_report_out = nullptr;
std::FILE* g_report_err = nullptr;
StdioDivert g_divert = nullptr;

ssize_t write_through(StdStream stream, const char* bytes, std::size_t size) {
    if (g_divert(stream, std::string_view(bytes, size))) {
        return static_cast<ssize_t>(size);
    }
    std::FILE* file = stream == StdStream::out ? g_stdout_file : g_stderr_file;
    if (std::fwrite(bytes, 1, size, file) != size || std::fflush(file) != 0) {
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

// Whether two descriptors can be held for the whole run. Under a limit as tight as a few
// descriptors the run needs every one (removing a home opens a directory per level), and the
// reports go to descriptors 1 and 2 as they did before the copies.
bool descriptors_to_spare() {
    constexpr rlim_t kFewest = 64;
    rlimit limit{};
    return ::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
           limit.rlim_cur >= kFewest;
}

// A stream over a copy of `fd` that no child inherits; null when none can be made.
std::FILE* open_copy(int fd, bool buffered) {
    if (!descriptors_to_spare()) {
        return nullptr;
    }
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (copy < 0) {
        return nullptr;
    }
    std::FILE* stream = ::fdopen(copy, "w");
    if (stream == nullptr) {
        ::close(copy);
        return nullptr;
    }
    if (!buffered) {
        std::setvbuf(stream, nullptr, _IONBF, 0);
    }
    return stream;
}

// The C library's own stream for a diverted one, put back in its place for good: what the
// program reopens is the stream it wrote to before the diversion.
std::FILE* undivert(std::FILE* stream) {
    if (stream == nullptr) {
        return nullptr;
    }
    if (stream == g_diverted_out.load()) {
        stdout = g_stdout_file;
        return g_stdout_file;
    }
    if (stream == g_diverted_err.load()) {
        stderr = g_stderr_file;
        return g_stderr_file;
    }
    return stream;
}

// A child forked by a thread while another one writes standard output would inherit that
// stream's lock held by a thread it does not have, and hang at its first printf: no thread holds
// the standard streams across a fork (taken in the order a write takes them).
std::FILE* held_at_fork[4] = {};

void hold_streams_for_fork() {
    std::FILE* const streams[4] = {g_diverted_out.load(), g_diverted_err.load(), g_stdout_file,
                                   g_stderr_file};
    for (std::size_t i = 0; i < 4; ++i) {
        held_at_fork[i] = streams[i];
        if (streams[i] != nullptr) {
            ::flockfile(streams[i]);
        }
    }
}

void release_streams_after_fork() {
    for (std::size_t i = 4; i-- > 0;) {
        if (held_at_fork[i] != nullptr) {
            ::funlockfile(held_at_fork[i]);
        }
    }
}

}  // namespace

void divert_c_stdio(StdioDivert divert) {
    static std::once_flag once;
    std::call_once(once, [divert] {
        g_stdout_file = stdout;
        g_stderr_file = stderr;
        g_divert = divert;
        std::fflush(stdout);
        g_report_out = open_copy(STDOUT_FILENO, true);
        g_report_err = open_copy(STDERR_FILENO, false);
        std::FILE* out = open_diverted(&write_out);
        std::FILE* err = open_diverted(&write_err);
        if (out == nullptr || err == nullptr) {
            return;  // printing then goes to the console, uncaptured, as before
        }
        g_diverted_out = out;
        g_diverted_err = err;
        stdout = out;
        stderr = err;
        ::pthread_atfork(&hold_streams_for_fork, &release_streams_after_fork,
                         &release_streams_after_fork);
    });
}

std::FILE* console_stdout() {
    if (g_report_out != nullptr) {
        return g_report_out;
    }
    return g_stdout_file != nullptr ? g_stdout_file : stdout;
}

std::FILE* console_stderr() {
    if (g_report_err != nullptr) {
        return g_report_err;
    }
    return g_stderr_file != nullptr ? g_stderr_file : stderr;
}

void renew_console_streams() {
    for (const auto& [copy, fd] :
         {std::pair{g_report_out, STDOUT_FILENO}, std::pair{g_report_err, STDERR_FILENO}}) {
        if (copy != nullptr) {
            std::fflush(copy);
            ::dup3(fd, ::fileno(copy), O_CLOEXEC);
        }
    }
}

}  // namespace platform

// The C library's freopen cannot reopen a cookie stream (it dies in the attempt): a diverted
// stream is reopened as the C library's own one, which takes stdout's (or stderr's) place again.
extern "C" std::FILE* freopen(const char* path, const char* mode, std::FILE* stream) {
    using Reopen = std::FILE* (*)(const char*, const char*, std::FILE*);
    static const Reopen reopen = reinterpret_cast<Reopen>(::dlsym(RTLD_NEXT, "freopen"));
    if (reopen == nullptr) {
        errno = ENOSYS;
        return nullptr;
    }
    return reopen(path, mode, platform::undivert(stream));
}
