// Named threads with a chosen stack size on Windows, and thread and processor facts. Threads
// are made through the C++ runtime's own pthreads layer: a thread it did not create that uses
// its locks and thread-local keys (every std::mutex does) can leave them held at the thread's
// end, and the process then hangs in its exit handlers.
#include <pthread.h>
#include <windows.h>

#include <limits>
#include <string>
#include <system_error>
#include <utility>

#include "platform/thread.hpp"
#include "windows_text.hpp"

namespace platform {

struct NamedThread::State {
    pthread_t handle{};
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

extern "C" void* thread_entry(void* argument) {
    run_launch(static_cast<Launch*>(argument));
    return nullptr;
}

class ThreadAttributes {
  public:
    ThreadAttributes() {
        if (const int error = ::pthread_attr_init(&attributes_); error != 0) {
            throw std::system_error(error, std::generic_category(), "pthread_attr_init");
        }
    }
    ~ThreadAttributes() { ::pthread_attr_destroy(&attributes_); }
    ThreadAttributes(const ThreadAttributes&) = delete;
    ThreadAttributes& operator=(const ThreadAttributes&) = delete;

    pthread_attr_t* get() { return &attributes_; }

  private:
    pthread_attr_t attributes_{};
};

}  // namespace

NamedThread::NamedThread() noexcept = default;
NamedThread::NamedThread(NamedThread&&) noexcept = default;

NamedThread& NamedThread::operator=(NamedThread&& other) noexcept {
    if (this != &other) {
        if (joinable()) {
            ::pthread_detach(state_->handle);
        }
        state_ = std::move(other.state_);
    }
    return *this;
}

NamedThread::~NamedThread() {
    if (joinable()) {
        ::pthread_detach(state_->handle);
    }
}

NamedThread NamedThread::start(const std::string& name, std::size_t stack_size,
                               std::function<void()> body) {
    // The C runtime's thread start takes the size as a 32-bit number and would keep only its low
    // bits (4 GiB would become 0, the default stack): refused as a stack that cannot be had.
    if (stack_size > std::numeric_limits<unsigned>::max()) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "a thread stack of " + std::to_string(stack_size) +
                                    " bytes is more than the system can give");
    }
    ThreadAttributes attributes;
    // The size is the stack's reservation, as a POSIX stack size is.
    if (const int error = ::pthread_attr_setstacksize(attributes.get(), stack_size); error != 0) {
        throw std::system_error(error, std::generic_category(), "pthread_attr_setstacksize");
    }
    auto launch = std::make_unique<Launch>(Launch{os_name_of(name), std::move(body)});
    auto state = std::make_unique<State>();
    if (const int error =
            ::pthread_create(&state->handle, attributes.get(), &thread_entry, launch.get());
        error != 0) {
        throw std::system_error(error, std::generic_category(), "pthread_create");
    }
    launch.release();  // the new thread owns it now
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
    if (const int error = ::pthread_join(state_->handle, nullptr); error != 0) {
        throw std::system_error(error, std::generic_category(), "pthread_join");
    }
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
