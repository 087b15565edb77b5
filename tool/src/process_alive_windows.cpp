// Process liveness through the Windows process API: a process that can be opened and has no exit
// code yet is running.
#include <windows.h>

#include <limits>

#include "process_alive.hpp"

namespace quorl {

bool process_alive(std::int64_t pid) {
    if (pid <= 0 || pid > std::numeric_limits<DWORD>::max()) {
        return false;
    }
    const HANDLE process =
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) {
        // Access denied: the process exists but belongs to someone else.
        return GetLastError() == ERROR_ACCESS_DENIED;
    }
    DWORD status = 0;
    const bool running = GetExitCodeProcess(process, &status) != 0 && status == STILL_ACTIVE;
    CloseHandle(process);
    return running;
}

std::int64_t current_process_id() {
    return static_cast<std::int64_t>(GetCurrentProcessId());
}

}  // namespace quorl
