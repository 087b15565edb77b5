// Call stacks from the system's stack capture, named through the debug help library.
#include <windows.h>
// dbghelp.h needs windows.h first.
#include <dbghelp.h>

#include <array>
#include <mutex>
#include <string>
#include <vector>

#include "platform/backtrace.hpp"
#include "platform/demangle.hpp"

namespace platform {
namespace {

// Captures the return addresses of the calling thread's stack and turns addresses into frames with
// a function name and a module path. Recording and naming are separate steps: one entry point only
// records, another names a given list, and current_stack does both in a row. Naming runs under one
// lock, and the first call sets up the symbol handler for the process. Where no symbol is found, a
// frame still carries its address and module.
std::string module_of(std::uintptr_t address) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(address), &module)) {
        return "?";
    }
    std::array<char, MAX_PATH> path{};
    const DWORD length = GetModuleFileNameA(module, path.data(), static_cast<DWORD>(path.size()));
    return std::string(path.data(), length);
}

}  // namespace

std::vector<StackFrame> stack_of(const std::vector<std::uintptr_t>& addresses) {
    // The debug help library is not safe to call from two threads at once.
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    const HANDLE process = GetCurrentProcess();
    // Runs once, on the first call and already under the lock; a failed setup is remembered and
    // not tried again, which leaves function names empty.
    static const bool symbols = [process] {
        SymSetOptions(SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS);
        return SymInitialize(process, nullptr, TRUE) != 0;
    }();
    // SYMBOL_INFO ends in a one-character name array, and SymFromAddr writes a longer name past
    // it, into the 512 bytes that follow.
    struct {
        SYMBOL_INFO info;
        char name[512];
    } symbol{};
    std::vector<StackFrame> frames;
    for (const std::uintptr_t address : addresses) {
        StackFrame frame;
        frame.address = address;
        symbol.info.SizeOfStruct = sizeof(SYMBOL_INFO);
        symbol.info.MaxNameLen = sizeof symbol.name;
        DWORD64 displacement = 0;
        if (symbols && SymFromAddr(process, frame.address, &displacement, &symbol.info)) {
            frame.function = demangle(symbol.info.Name);
        }
        frame.module = module_of(frame.address);
        frames.push_back(std::move(frame));
    }
    return frames;
}

// Not inlined, so that the frames to leave out are known: this function's own.
[[gnu::noinline]] std::vector<std::uintptr_t> current_addresses() {
    std::array<void*, 62> raw{};
    // Skipping one frame leaves out this function itself; at most 62 callers are kept, and deeper
    // ones are dropped.
    const USHORT count =
        CaptureStackBackTrace(1, static_cast<DWORD>(raw.size()), raw.data(), nullptr);
    std::vector<std::uintptr_t> addresses;
    for (USHORT i = 0; i < count; ++i) {
        addresses.push_back(reinterpret_cast<std::uintptr_t>(raw[i]));
    }
    return addresses;
}

[[gnu::noinline]] std::vector<StackFrame> current_stack() {
    std::array<void*, 62> raw{};
    const USHORT count =
        CaptureStackBackTrace(1, static_cast<DWORD>(raw.size()), raw.data(), nullptr);
    std::vector<std::uintptr_t> addresses;
    for (USHORT i = 0; i < count; ++i) {
        addresses.push_back(reinterpret_cast<std::uintptr_t>(raw[i]));
    }
    return stack_of(addresses);
}

}  // namespace platform
