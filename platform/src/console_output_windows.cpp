// The console's output code page, UTF-8 while the program runs. Writing through the wide console
// API instead would need every writer of standard output (the C streams of tests and reports
// alike) to go through it; the code page serves them all.
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "platform/console_output.hpp"

namespace platform {
namespace {

std::atomic<UINT> saved_code_page{0};

bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0;
}

bool is_console(DWORD id) {
    return is_console(GetStdHandle(id));
}

}  // namespace

void use_utf8_console_output() {
    if (!is_console(STD_OUTPUT_HANDLE) && !is_console(STD_ERROR_HANDLE)) {
        return;
    }
    const UINT current = GetConsoleOutputCP();
    if (current == 0 || current == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8)) {
        return;
    }
    if (saved_code_page.exchange(current) == 0) {
        std::atexit(restore_console_output);
    }
}

void restore_console_output() {
    if (const UINT code_page = saved_code_page.exchange(0); code_page != 0) {
        SetConsoleOutputCP(code_page);
    }
}

bool write_whole(std::FILE* stream, std::string_view bytes) {
    const int descriptor = _fileno(stream);
    const auto handle = descriptor < 0 ? INVALID_HANDLE_VALUE
                                       : reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    if (!is_console(handle)) {
        return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
    }
    if (std::fflush(stream) != 0) {
        return false;
    }
    while (!bytes.empty()) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 30U));
        if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0) {
            errno = EIO;
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

}  // namespace platform
