// The platform tests' helpers that read Windows process facts.
#include <windows.h>

#include <cstdint>

#include "test_support.hpp"

namespace platform_test {
namespace {

std::wstring widen(const std::string& text) {
    const std::u8string u8(text.begin(), text.end());
    return std::filesystem::path(u8).wstring();
}

}  // namespace

void set_env(const std::string& name, const std::optional<std::string>& value) {
    SetEnvironmentVariableW(widen(name).c_str(), value ? widen(*value).c_str() : nullptr);
}

bool process_ends(std::int64_t pid) {
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) {
        return true;  // no process has the id any more
    }
    const bool ended = WaitForSingleObject(process, 5000) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

void kill_process(std::int64_t pid) {
    const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
    if (process != nullptr) {
        TerminateProcess(process, 1);
        CloseHandle(process);
    }
}

// Wine reports no handle count; there the handle values, small multiples of four, are probed.
std::size_t open_handle_count() {
    DWORD count = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &count) && count > 0) {
        return count;
    }
    std::size_t probed = 0;
    for (std::uintptr_t value = 4; value < 65536; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
            ++probed;
        }
    }
    return probed;
}

}  // namespace platform_test
