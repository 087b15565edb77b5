// Stop requests on Windows: the console's control events (Ctrl-C, Ctrl-Break, closing the
// console, logging off, shutting down), which the system delivers on a thread of their own.
#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <mutex>

#include "platform/signals.hpp"

namespace platform {
namespace {

std::function<void(int)>* g_on_stop = nullptr;
std::atomic<bool> g_stopping{false};

int signal_of(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
            return SIGINT;
        case CTRL_BREAK_EVENT:
            return SIGBREAK;
        default:
            return SIGTERM;
    }
}

BOOL WINAPI on_console_event(DWORD event) {
    const int signal = signal_of(event);
    if (g_stopping.exchange(true)) {
        end_by_signal(signal);
    }
    (*g_on_stop)(signal);
    return TRUE;
}

}  // namespace

// Writes to a pipe nobody reads already fail with an error on Windows; nothing to change there.
void turn_broken_pipes_into_errors() {}

void install_stop_handling(std::function<void(int signal)> on_stop) {
    static std::once_flag once;
    std::call_once(once, [&on_stop] {
        g_on_stop = new std::function<void(int)>(std::move(on_stop));  // lives to the end
        SetConsoleCtrlHandler(&on_console_event, TRUE);
    });
}

std::string signal_name(int signal) {
    switch (signal) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGBREAK:
            return "SIGBREAK";
        case SIGABRT:
            return "SIGABRT";
        default:
            return "signal " + std::to_string(signal);
    }
}

// Ends with the status Windows gives a program ended by Ctrl-C, so that whoever started it sees
// how it ended (there are no signal deaths on Windows).
void end_by_signal(int) {
    std::_Exit(static_cast<int>(STATUS_CONTROL_C_EXIT));
}

}  // namespace platform
