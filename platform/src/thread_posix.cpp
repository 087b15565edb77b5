// Named threads with a chosen stack size on pthreads, and thread and processor facts.
#include "platform/thread.hpp"

#include <pthread.h>
#include <sched.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <string>
#include <system_error>
#include <utility>

namespace platform {

struct NamedThread::State {
    pthread_t handle{};
    bool joinable = false;
};

namespace {

// Linux allows 16 bytes including the terminator.
constexpr std::size_t max_os_name_bytes = 15;

// What the new thread needs; owned by the new thread once pthread_create succeeded.
struct Launch {
    std::string os_name;
    std::function<void()> body;
};

std::string shorten_name(const std::string& name) {
    std::string shortened = name.substr(0, name.find('\0'));
    if (shortened.size() <= max_os_name_bytes) {
        return shortened;
    }
    std::size_t cut = max_os_name_bytes;
    // Never split a UTF-8 sequence: back up over continuation bytes (10xxxxxx).
    while (cut > 0 && (static_cast<unsigned char>(shortened[cut]) & 0xC0U) == 0x80U) {
        --cut;
    }
    shortened.resize(cut);
    return shortened;
}

std::size_t effective_stack_size(std::size_t requested) {
    const long page_value = ::sysconf(_SC_PAGESIZE);
    const std::size_t page = page_value > 0 ? static_cast<std::size_t>(page_value) : 4096;
    const std::size_t minimum = static_cast<std::size_t>(PTHREAD_STACK_MIN);
    if (requested > std::numeric_limits<std::size_t>::max() - (page - 1)) {
        throw std::system_error(std::make_error_code(std::errc::invalid_argument),
                                "thread stack size too large");
    }
    const std::size_t rounded = (requested + page - 1) / page * page;
    return rounded < minimum ? minimum : rounded;
}

// The body may not throw; noexcept turns an escaping exception into std::terminate here rather
// than letting it unwind through the C thread start routine.
void run_launch(Launch* raw) noexcept {
    const std::unique_ptr<Launch> launch(raw);
    // Set from inside the thread so the name is in place before the body can look at it.
    ::pthread_setname_np(::pthread_self(), launch->os_name.c_str());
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
    ThreadAttributes attributes;
    if (const int error =
            ::pthread_attr_setstacksize(attributes.get(), effective_stack_size(stack_size));
        error != 0) {
        throw std::system_error(error, std::generic_category(), "pthread_attr_setstacksize");
    }
    auto launch = std::make_unique<Launch>(Launch{shorten_name(name), std::move(body)});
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
    return static_cast<std::uint64_t>(::gettid());
}

unsigned logical_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) {
            return static_cast<unsigned>(count);
        }
    }
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 0U;
}

int current_process_id() {
    return static_cast<int>(::getpid());
}

}  // namespace platform
