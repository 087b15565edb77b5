// Call stacks from the system's stack capture, named through the debug help library.
#include <windows.h>
// dbghelp.h needs windows.h first.
#include <cxxabi.h>
#include <dbghelp.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "platform/backtrace.hpp"

namespace platform {
namespace {

struct FreeDeleter {
    void operator()(void* p) const noexcept { std::free(p); }
};

std::string demangle(const char* name) {
    int status = 0;
    const std::unique_ptr<char, FreeDeleter> demangled(
        abi::__cxa_demangle(name, nullptr, nullptr, &status));
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(name);
}

std::string hex(std::uintptr_t value) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    do {
        text.insert(text.begin(), digits[value & 0xFU]);
        value >>= 4U;
    } while (value != 0);
    return "0x" + text;
}

std::string module_of(DWORD64 address) {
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

// Not inlined, so that its own frame is there to be left out.
[[gnu::noinline]] std::string current_backtrace() {
    std::array<void*, 62> frames{};
    const USHORT count =
        CaptureStackBackTrace(1, static_cast<DWORD>(frames.size()), frames.data(), nullptr);
    // The debug help library is not safe to call from two threads at once.
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    const HANDLE process = GetCurrentProcess();
    static const bool symbols = [process] {
        SymSetOptions(SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS);
        return SymInitialize(process, nullptr, TRUE) != 0;
    }();
    struct {
        SYMBOL_INFO info;
        char name[512];
    } symbol{};
    std::string text;
    for (USHORT i = 0; i < count; ++i) {
        const auto address = reinterpret_cast<DWORD64>(frames[i]);
        symbol.info.SizeOfStruct = sizeof(SYMBOL_INFO);
        symbol.info.MaxNameLen = sizeof symbol.name;
        DWORD64 displacement = 0;
        std::string line;
        if (symbols && SymFromAddr(process, address, &displacement, &symbol.info)) {
            line = demangle(symbol.info.Name) + "+" + hex(displacement);
        } else {
            line = hex(address);
        }
        line += " in " + module_of(address);
        const std::string index = std::to_string(i);
        text.append(index.size() < 4 ? 4 - index.size() : 0, ' ');
        text += index;
        text += ": ";
        text += line;
        text += '\n';
    }
    return text;
}

}  // namespace platform
