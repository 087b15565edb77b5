// Named threads with a chosen stack size on Windows threads, and thread and processor facts.
#include <process.h>
#include <windows.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include "platform/thread.hpp"
#include "windows_text.hpp"

namespace platform {

struct NamedThread::State {
    HANDLE handle = nullptr;
    bool joinable = false;
};

namespace {

struct Launch {
    std::wstring os_name;
    std::function<void()> body;
};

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

void run_launch(Launch* raw) noexcept {
    const std::unique_ptr<Launch> launch(raw);
    describe_current_thread(launch->os_name);
    launch->body();
}

unsigned __stdcall thread_entry(void* argument) {
    run_launch(static_cast<Launch*>(argument));
    return 0;
}

}  // namespace

NamedThread::NamedThread(NamedThread&&) noexcept = default;

NamedThread& NamedThread::operator=(NamedThread&& other) noexcept {
    if (this != &other) {
        if (joinable()) {
            CloseHandle(state_->handle);  // detaches: the thread runs on
        }
        state_ = std::move(other.state_);
    }
    return *this;
}

NamedThread::~NamedThread() {
    if (joinable()) {
        CloseHandle(state_->handle);  // detaches: the thread runs on
    }
}

NamedThread NamedThread::start(const std::string& name, std::size_t stack_size,
                               std::function<void()> body) {
    if (stack_size > 0xFFFFFFFFU) {
        throw std::system_error(std::make_error_code(std::errc::invalid_argument),
                                "thread stack size too large");
    }
    auto launch = std::make_unique<Launch>(Launch{os_name_of(name), std::move(body)});
    auto state = std::make_unique<State>();
    // The size is the stack's reservation, as a POSIX stack size is.
    const std::uintptr_t handle =
        _beginthreadex(nullptr, static_cast<unsigned>(stack_size), &thread_entry, launch.get(),
                       STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (handle == 0) {
        const int error = errno;
        throw std::system_error(error == EAGAIN ? EAGAIN : error, std::generic_category(),
                                "_beginthreadex");
    }
    launch.release();  // the new thread owns it now
    state->handle = reinterpret_cast<HANDLE>(handle);
    state->joinable = true;
    NamedThread thread;
    thread.state_ = std::move(state);
    return thread;
}

bool NamedThread::joinable() const {
    return state_ != nullptr && state_->joinable;
}

void NamedThread::join() {
    if (!joinable()) {
        throw std::system_error(std::make_error_code(std::errc::invalid_argument),
                                "thread is not joinable");
    }
    if (WaitForSingleObject(state_->handle, INFINITE) == WAIT_FAILED) {
        windows::throw_last_error("cannot join thread");
    }
    CloseHandle(state_->handle);
    state_->joinable = false;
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
