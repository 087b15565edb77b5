// Stop requests received by one thread with sigwait: every other thread keeps them blocked, so
// none is interrupted at an unsafe point and the handler may do ordinary work.
#include "platform/signals.hpp"

#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <mutex>
#include <thread>

namespace platform {
namespace {

sigset_t stop_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&set, signal);
    }
    return set;
}

}  // namespace

void turn_broken_pipes_into_errors() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

void install_stop_handling(std::function<void(int signal)> on_stop) {
    static std::once_flag once;
    std::call_once(once, [&on_stop] {
        turn_broken_pipes_into_errors();
        // Blocked here, so in every thread started later; a child gets a clean mask at its start.
        const sigset_t set = stop_signals();
        ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
        std::thread([set, on_stop = std::move(on_stop)] {
            bool first = true;
            for (;;) {
                int signal = 0;
                if (::sigwait(&set, &signal) != 0) {
                    continue;
                }
                if (!first) {
                    end_by_signal(signal);
                }
                first = false;
                on_stop(signal);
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
