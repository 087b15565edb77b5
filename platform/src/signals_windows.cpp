// Stop requests on Windows: the console's control events (Ctrl-C, Ctrl-Break, closing the
// console, logging off, shutting down), which the system delivers on a thread of their own. A
// program started with Ctrl-C disabled (as a detached or background job) never receives it, so
// an interrupt ignored at the start stays ignored without more ado.
#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "console_events_windows.hpp"
#include "platform/console_output.hpp"
#include "platform/signals.hpp"

namespace platform {
namespace {

struct Handling {
    std::function<void(int, StopRequest)> on_stop;
    std::chrono::milliseconds overdue_after{};
};

Handling* g_handling = nullptr;  // lives to the end of the process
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

// Windows gives the handler of these events 5 seconds (closing the console) or as long before it
// ends the process, and ends it as soon as the handler returns.
bool ends_on_return(DWORD event) {
    return event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
}

constexpr std::chrono::milliseconds kEndingEventWait{5000};

}  // namespace

namespace windows {

BOOL WINAPI on_console_event(DWORD event) {
    const int signal = signal_of(event);
    if (g_stopping.exchange(true)) {
        g_handling->on_stop(signal, StopRequest::repeated);
        end_by_signal(signal);
    }
    std::thread([signal] {
        std::this_thread::sleep_for(g_handling->overdue_after);
        g_handling->on_stop(signal, StopRequest::overdue);
        end_by_signal(signal);
    }).detach();
    g_handling->on_stop(signal, StopRequest::first);
    if (ends_on_return(event)) {
        // Returning would end the process while the stop removes the homes and completes the
        // documents; the stop ends the process itself when it is done.
        std::this_thread::sleep_for(kEndingEventWait);
    }
    return TRUE;
}

}  // namespace windows

// Nothing arrives before the handler is registered but the system's own ending of the process,
// which is what a program without the handler gets.
void hold_stop_requests() {}
void release_stop_requests() {}

// Writes to a pipe nobody reads already fail with an error on Windows; nothing to change there.
void turn_broken_pipes_into_errors() {}

void install_stop_handling(std::function<void(int signal, StopRequest request)> on_stop,
                           std::chrono::milliseconds overdue_after) {
    static std::once_flag once;
    std::call_once(once, [&on_stop, overdue_after] {
        g_handling = new Handling{std::move(on_stop), overdue_after};
        SetConsoleCtrlHandler(&windows::on_console_event, TRUE);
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
    restore_console_output();  // _Exit runs no exit handlers
    std::_Exit(static_cast<int>(STATUS_CONTROL_C_EXIT));
}

}  // namespace platform
