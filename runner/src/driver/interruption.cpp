// The orderly stop of a run: what a stop request does at once, on the thread that receives it.
#include "driver/interruption.hpp"

#include <fmt/format.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include "driver/early_end.hpp"
#include "platform/environment.hpp"
#include "platform/process.hpp"
#include "platform/signals.hpp"
#include "platform/stdio_divert.hpp"

namespace runner {
namespace {

// Past the tests' time to unwind, a stop that has not ended the process (its own thread stuck
// writing a report nobody reads, or running a test itself) is ended from the stop's thread.
constexpr std::chrono::seconds kOverdueMargin{1};

std::atomic<int> g_signal{0};
std::mutex g_waker_mutex;
std::function<void()> g_waker;
std::atomic<bool> g_line_written{false};

// Once, whichever thread ends the run first.
void write_interruption_line(int signal) {
    if (g_line_written.exchange(true)) {
        return;
    }
    platform::write_to_standard_error(
        fmt::format("error: interrupted by {}\n", platform::signal_name(signal)));
}

void on_stop(int signal, platform::StopRequest request) {
    switch (request) {
        case platform::StopRequest::first: {
            g_signal = signal;
            platform::cancel_all_children();
            const std::lock_guard lock(g_waker_mutex);
            if (g_waker) {
                g_waker();
            }
            return;
        }
        case platform::StopRequest::repeated:
            // Asked twice: no more waiting, but nothing left behind either, and one line that
            // says why the run ended.
            remove_remaining_temp_paths();
            write_interruption_line(signal);
            return;
        case platform::StopRequest::overdue:
            remove_remaining_temp_paths();
            write_interruption_line(signal);
            return;
    }
}

}  // namespace

void install_interruption_handling() {
    platform::install_stop_handling(&on_stop, kEarlyEndWait + kOverdueMargin);
}

int interruption_signal() {
    return g_signal.load();
}

InterruptionWaker::InterruptionWaker(std::function<void()> wake) {
    const std::lock_guard lock(g_waker_mutex);
    g_waker = std::move(wake);
}

InterruptionWaker::~InterruptionWaker() {
    const std::lock_guard lock(g_waker_mutex);
    g_waker = nullptr;
}

void end_interrupted_run(int signal) {
    std::fflush(stdout);
    remove_remaining_temp_paths();
    write_interruption_line(signal);
    platform::end_by_signal(signal);
}

}  // namespace runner
