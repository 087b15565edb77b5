// The orderly stop of a run: what a stop request does at once, on the thread that receives it.
#include "driver/interruption.hpp"

#include <fmt/format.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include "platform/environment.hpp"
#include "platform/process.hpp"
#include "platform/signals.hpp"
#include "platform/stdio_divert.hpp"

namespace runner {
namespace {

std::atomic<int> g_signal{0};
std::mutex g_waker_mutex;
std::function<void()> g_waker;

}  // namespace

void install_interruption_handling() {
    platform::install_stop_handling([](int signal) {
        g_signal = signal;
        platform::cancel_all_runs();
        const std::lock_guard lock(g_waker_mutex);
        if (g_waker) {
            g_waker();
        }
    });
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
    const std::string line =
        fmt::format("error: interrupted by {}\n", platform::signal_name(signal));
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    platform::end_by_signal(signal);
}

}  // namespace runner
