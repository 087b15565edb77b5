// Named threads with a chosen stack size through pthreads, on every system; the name and the
// stack size the system takes come from thread_<system>.cpp.
#include <pthread.h>

#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "platform/thread.hpp"
#include "thread_pthread.hpp"

namespace platform {

struct NamedThread::State {
    pthread_t handle{};
    bool joinable = false;
};

namespace {

// What the new thread needs; owned by the new thread once pthread_create succeeded.
struct ThreadStart {
    std::function<void()> naming;
    std::function<void()> body;
};

// The body may not throw; noexcept turns an escaping exception into std::terminate here rather
// than letting it unwind through the C thread start routine.
void run_start(ThreadStart* raw) noexcept {
    const std::unique_ptr<ThreadStart> thread_start(raw);
    // Set from inside the thread so the name is in place before the body can look at it.
    thread_start->naming();
    thread_start->body();
}

extern "C" void* thread_entry(void* argument) {
    run_start(static_cast<ThreadStart*>(argument));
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
    const std::size_t system_stack_size = thread_stack_size(stack_size);
    ThreadAttributes attributes;
    if (const int error = ::pthread_attr_setstacksize(attributes.get(), system_stack_size);
        error != 0) {
        throw std::system_error(error, std::generic_category(), "pthread_attr_setstacksize");
    }
    auto thread_start =
        std::make_unique<ThreadStart>(ThreadStart{thread_naming(name), std::move(body)});
    auto state = std::make_unique<State>();
    if (const int error =
            ::pthread_create(&state->handle, attributes.get(), &thread_entry, thread_start.get());
        error != 0) {
        throw std::system_error(error, std::generic_category(), "pthread_create");
    }
    thread_start.release();  // the new thread owns it now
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

}  // namespace platform
