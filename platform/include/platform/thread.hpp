// Named threads with a chosen stack size, and facts about threads and processors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class NamedThread {
  public:
    NamedThread() noexcept;
    NamedThread(NamedThread&&) noexcept;
    NamedThread& operator=(NamedThread&&) noexcept;
    ~NamedThread();  // detaches a thread that was never joined

    // Throws std::system_error; its code equals std::errc::resource_unavailable_try_again when
    // the system refuses for a temporary lack of resources. The OS-visible name may be shortened
    // to what the platform allows.
    static NamedThread start(const std::string& name, std::size_t stack_size,
                             std::function<void()> body);

    bool joinable() const;
    void join();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

std::uint64_t current_thread_os_id();
unsigned logical_processors();  // 0 when the system does not say
int current_process_id();

}  // namespace platform
