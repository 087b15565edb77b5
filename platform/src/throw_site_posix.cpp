// Every C++ throw calls the runtime's __cxa_throw. A weak definition here takes the calls of the
// program (linked against the shared C++ runtime) and hands each to the runtime's own one after
// recording the stack; where the runtime is linked in statically, its definition wins and no
// place is recorded. (The runtime's throw and rethrow share one object file, which any program
// that rethrows, as the runner does, links in whole.)
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <typeinfo>
#include <utility>

#include "platform/backtrace.hpp"
#include "platform/throw_site.hpp"

namespace platform {
namespace {

std::atomic<bool> g_recording{false};

struct ThrowSite {
    const void* thrown = nullptr;
    std::vector<std::uintptr_t> addresses;
};

// A plain pointer, as other per-thread state of the program, freed when replaced.
thread_local ThrowSite* t_last = nullptr;

// Called from __cxa_throw below, not inlined so that its own frame is known.
[[gnu::noinline]] void note_throw(void* thrown) {
    auto* site = new ThrowSite{thrown, current_addresses()};
    // The first frames are this function's and __cxa_throw's: the stack starts where the
    // program threw.
    site->addresses.erase(
        site->addresses.begin(),
        site->addresses.begin() +
            static_cast<std::ptrdiff_t>(std::min<std::size_t>(2, site->addresses.size())));
    delete std::exchange(t_last, site);
}

}  // namespace

void record_throw_sites(bool on) {
    g_recording = on;
}

std::vector<std::uintptr_t> throw_site_of(const void* thrown) {
    if (t_last == nullptr || t_last->thrown != thrown) {
        return {};
    }
    return t_last->addresses;
}

}  // namespace platform

extern "C" {

using CxaThrow = void (*)(void*, std::type_info*, void (*)(void*));

[[gnu::weak, noreturn]] void __cxa_throw(void* thrown, std::type_info* type,
                                         void (*destroy)(void*)) {
    static const CxaThrow runtime = reinterpret_cast<CxaThrow>(::dlsym(RTLD_NEXT, "__cxa_throw"));
    if (runtime == nullptr) {
        std::abort();  // no runtime to throw with: nothing could go on
    }
    if (platform::g_recording.load(std::memory_order_relaxed)) {
        platform::note_throw(thrown);
    }
    runtime(thrown, type, destroy);
    std::abort();  // the runtime's throw does not return
}

}  // extern "C"
