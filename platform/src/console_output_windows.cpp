// The console's output code page, UTF-8 while the program runs. Writing through the wide console
// API instead would need every writer of standard output (the C streams of tests and reports
// alike) to go through it; the code page serves them all.
#include <windows.h>

#include <atomic>
#include <cstdlib>

#include "platform/console_output.hpp"

namespace platform {
namespace {

std::atomic<UINT> saved_code_page{0};

bool is_console(DWORD id) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(id), &mode) != 0;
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

}  // namespace platform
