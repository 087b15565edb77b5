// The console's output code page, UTF-8 while the program runs, and its escape processing while a
// report writes escapes. Writing through the wide console API instead would need every writer of
// standard output (the C streams of tests and reports alike) to go through it; the code page
// serves them all.
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "platform/console_output.hpp"

namespace platform {
namespace {

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

std::atomic<UINT> saved_code_page{0};
// The console and its mode before escape processing was turned on; null when it was not.
std::atomic<HANDLE> escapes_console{nullptr};
std::atomic<DWORD> saved_mode{0};

// Registers the restoration once, for a return from main or exit().
void restore_at_exit() {
    static std::atomic<bool> registered{false};
    if (!registered.exchange(true)) {
        std::atexit(restore_console_output);
    }
}

HANDLE handle_of(std::FILE* stream) {
    const int descriptor = _fileno(stream);
    return descriptor < 0 ? INVALID_HANDLE_VALUE
                          : reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
}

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
    saved_code_page.exchange(current);
    restore_at_exit();
}

void use_console_escapes(std::FILE* stream) {
    const HANDLE console = handle_of(stream);
    DWORD mode = 0;
    if (!GetConsoleMode(console, &mode) || (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
        !SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
        return;
    }
    saved_mode.store(mode);
    HANDLE expected = nullptr;
    escapes_console.compare_exchange_strong(expected, console);
    restore_at_exit();
}

void restore_console_output() {
    if (const UINT code_page = saved_code_page.exchange(0); code_page != 0) {
        SetConsoleOutputCP(code_page);
    }
    if (const HANDLE console = escapes_console.exchange(nullptr); console != nullptr) {
        SetConsoleMode(console, saved_mode.load());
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
