// Stop requests received by one thread with sigwait: every other thread keeps them blocked, so
// none is interrupted at an unsafe point and the handler may do ordinary work.
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/signals.hpp"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<bool> g_handling_installed{false};

sigset_t stop_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kStopSignals) {
        sigaddset(&set, signal);
    }
    return set;
}

bool ignored(int signal) {
    struct sigaction current {};
    return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// The next stop request, or nothing once `until` has passed.
std::optional<int> next_request(const sigset_t& watched, std::optional<Clock::time_point> until) {
    for (;;) {
        if (!until) {
            int signal = 0;
            if (::sigwait(&watched, &signal) == 0) {
                return signal;
            }
            continue;
        }
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::max(*until - Clock::now(), Clock::duration::zero()));
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
        const timespec timeout{static_cast<time_t>(seconds.count()),
                               static_cast<long>((left - seconds).count())};
        const int signal = ::sigtimedwait(&watched, nullptr, &timeout);
        if (signal > 0) {
            return signal;
        }
        if (errno == EAGAIN) {
            return std::nullopt;
        }
    }
}

}  // namespace

void turn_broken_pipes_into_errors() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

void hold_stop_requests() {
    const sigset_t set = stop_signals();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void release_stop_requests() {
    if (g_handling_installed.load()) {
        return;
    }
    // A pending request is delivered before this returns, by the default action of its signal;
    // an ignored one is dropped as it would have been without the hold.
    const sigset_t set = stop_signals();
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void install_stop_handling(std::function<void(int signal, StopRequest request)> on_stop,
                           std::chrono::milliseconds overdue_after) {
    static std::once_flag once;
    std::call_once(once, [&on_stop, overdue_after] {
        g_handling_installed = true;
        turn_broken_pipes_into_errors();
        // Blocked here, so in every thread started later; a child gets a clean mask at its start.
        hold_stop_requests();
        // A signal ignored at the start is left ignored, and unblocked: a blocked signal is kept
        // pending even when ignored, and would be taken by the wait below.
        sigset_t watched;
        sigemptyset(&watched);
        sigset_t left_ignored;
        sigemptyset(&left_ignored);
        for (const int signal : kStopSignals) {
            sigaddset(ignored(signal) ? &left_ignored : &watched, signal);
        }
        ::pthread_sigmask(SIG_UNBLOCK, &left_ignored, nullptr);
        if (sigisemptyset(&watched) != 0) {
            return;
        }
        std::thread([watched, overdue_after, on_stop = std::move(on_stop)] {
            std::optional<int> first;
            std::optional<Clock::time_point> overdue_at;
            for (;;) {
                const std::optional<int> signal = next_request(watched, overdue_at);
                if (!signal) {
                    on_stop(*first, StopRequest::overdue);
                    end_by_signal(*first);
                }
                if (first) {
                    on_stop(*signal, StopRequest::repeated);
                    end_by_signal(*signal);
                }
                first = signal;
                overdue_at = Clock::now() + overdue_after;
                on_stop(*signal, StopRequest::first);
            }
        }).detach();
    });
}

std::string signal_name(int signal) {
    if (const char* abbreviation = ::sigabbrev_np(signal)) {
        return std::string("SIG") + abbreviation;
    }
    return "signal " + std::to_string(signal);
}

void end_by_signal(int signal) {
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    ::sigaction(signal, &default_action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);  // a signal whose default action does not end the process
}

}  // namespace platform
