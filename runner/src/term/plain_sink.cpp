// Stream writes for the output sinks.
#include "term/plain_sink.hpp"

#include <cerrno>
#include <system_error>

#include "platform/console_output.hpp"

namespace runner {
namespace {

[[noreturn]] void throw_stream_error(const char* what) {
    // Some C libraries report a failed stream write without setting errno.
    int error = errno != 0 ? errno : EIO;
    throw std::system_error(error, std::generic_category(), what);
}

}  // namespace

void write_stream(std::FILE* out, std::string_view bytes) {
    if (bytes.empty()) {
        return;
    }
    errno = 0;
    // Whole: a console must not get a character in pieces.
    if (!platform::write_whole(out, bytes)) {
        throw_stream_error("cannot write to standard output");
    }
}

void flush_stream(std::FILE* out) {
    errno = 0;
    if (std::fflush(out) != 0) {
        throw_stream_error("cannot flush standard output");
    }
}

}  // namespace runner
