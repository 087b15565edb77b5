// A POSIX terminal takes bytes as they are: nothing to change, nothing to put back.
#include "platform/console_output.hpp"

namespace platform {

void use_utf8_console_output() {}

void use_console_escapes(std::FILE*) {}

void restore_console_output() {}

bool write_whole(std::FILE* stream, std::string_view bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
}

}  // namespace platform
