// Thread names and stack sizes as Windows takes them, and thread and processor facts. The threads
// themselves are made through the C++ runtime's own pthreads layer (thread_pthread.cpp): a thread
// it did not create that uses its locks and thread-local keys (every std::mutex does) can leave
// them held at the thread's end, and the process then hangs in its exit handlers.
#include <windows.h>

#include <limits>
#include <string>
#include <system_error>

#include "platform/thread.hpp"
#include "thread_pthread.hpp"
#include "windows_text.hpp"

namespace platform {
namespace {

// Thread descriptions exist from Windows 10 1607 on, and the mingw-w64 headers do not declare
// the function: it is looked up at run time and naming is skipped where it is absent.
void describe_current_thread(const std::wstring& name) {
    using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    static const auto set_description = [] {
        const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        const FARPROC proc =
            kernel == nullptr ? nullptr : GetProcAddress(kernel, "SetThreadDescription");
        return reinterpret_cast<SetThreadDescriptionFn>(reinterpret_cast<void (*)()>(proc));
    }();
    if (set_description != nullptr) {
        set_description(GetCurrentThread(), name.c_str());
    }
}

std::wstring os_name_of(const std::string& name) {
    try {
        return windows::widen(name.substr(0, name.find('\0')));
    } catch (const std::system_error&) {
        return {};  // a name that is not UTF-8 is left off rather than changed
    }
}

}  // namespace

std::size_t thread_stack_size(std::size_t requested) {
    // The C runtime's thread start takes the size as a 32-bit number and would keep only its low
    // bits (4 GiB would become 0, the default stack): refused as a stack that cannot be had.
    if (requested > std::numeric_limits<unsigned>::max()) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "a thread stack of " + std::to_string(requested) +
                                    " bytes is more than the system can give");
    }
    // The size is the stack's reservation, as a POSIX stack size is.
    return requested;
}

std::function<void()> thread_naming(const std::string& name) {
    return [os_name = os_name_of(name)] { describe_current_thread(os_name); };
}

std::uint64_t current_thread_os_id() {
    return GetCurrentThreadId();
}

unsigned logical_processors() {
    const DWORD count = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return static_cast<unsigned>(count);
}

int current_process_id() {
    return static_cast<int>(GetCurrentProcessId());
}

}  // namespace platform
