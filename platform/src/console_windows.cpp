// Console text attributes through the Win32 console API.
#ifdef _WIN32
#include <windows.h>

#include "platform/console.hpp"

namespace platform {

// Reads and sets the text attributes of the console behind standard output; reading gives nullopt
// when that handle is no console screen buffer, as with a pipe or file.
std::optional<std::uint16_t> stdout_console_attributes() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(info.wAttributes);
}

void set_stdout_console_attributes(std::uint16_t attributes) {
    SetConsoleTextAttribute(GetStdHandle(STD_OUTPUT_HANDLE), attributes);
}

}  // namespace platform
#endif
