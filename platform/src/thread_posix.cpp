// Thread names and stack sizes as Linux takes them, and thread and processor facts; the threads
// themselves are in thread_pthread.cpp.
#include <pthread.h>
#include <sched.h>
#include <sys/types.h>
#include <unistd.h>

#include <limits>
#include <string>
#include <system_error>

#include "platform/thread.hpp"
#include "thread_pthread.hpp"

namespace platform {
namespace {

// Linux allows 16 bytes including the terminator.
constexpr std::size_t max_os_name_bytes = 15;

// The name is cut at its first NUL, because the system reads it through c_str() and would stop
// there anyway. With no NUL, find gives npos and substr keeps the whole name.
std::string shorten_name(const std::string& name) {
    std::string shortened = name.substr(0, name.find('\0'));
    if (shortened.size() <= max_os_name_bytes) {
        return shortened;
    }
    // shortened[cut] is the first byte to be dropped, so a continuation byte there means the cut
    // falls inside a character. Fourteen ASCII letters and a two-byte character make 16 bytes:
    // byte 15 is a continuation, and the cut moves to 14.
    std::size_t cut = max_os_name_bytes;
    // Never split a UTF-8 sequence: back up over continuation bytes (10xxxxxx).
    while (cut > 0 && (static_cast<unsigned char>(shortened[cut]) & 0xC0U) == 0x80U) {
        --cut;
    }
    shortened.resize(cut);
    return shortened;
}

}  // namespace

std::size_t thread_stack_size(std::size_t requested) {
    const long page_value = ::sysconf(_SC_PAGESIZE);
    const std::size_t page = page_value > 0 ? static_cast<std::size_t>(page_value) : 4096;
    const std::size_t minimum = static_cast<std::size_t>(PTHREAD_STACK_MIN);
    // Rounding up adds page - 1, which would wrap around for sizes near the maximum and yield a
    // tiny stack.
    if (requested > std::numeric_limits<std::size_t>::max() - (page - 1)) {
        throw std::system_error(std::make_error_code(std::errc::invalid_argument),
                                "thread stack size too large");
    }
    // With 4096-byte pages, 10000 becomes 14095 / 4096 = 3 pages, or 12288 bytes. A request of 0
    // stays 0 here and is raised to the minimum below.
    const std::size_t rounded = (requested + page - 1) / page * page;
    return rounded < minimum ? minimum : rounded;
}

// The name is shortened when the closure is made, in the calling thread. The result of
// pthread_setname_np is ignored, so a failure to name does not stop the thread.
std::function<void()> thread_naming(const std::string& name) {
    return
        [os_name = shorten_name(name)] { ::pthread_setname_np(::pthread_self(), os_name.c_str()); };
}

std::uint64_t current_thread_os_id() {
    return static_cast<std::uint64_t>(::gettid());
}

unsigned logical_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Counts the processors the calling thread may run on, which can be fewer than are online. The
    // online count serves only when this call fails, and 0 means neither is known.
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
