// Process liveness through signal 0, which checks existence without delivering anything.
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>
#include <cerrno>
#include <limits>

#include "process_alive.hpp"

namespace quorl {

bool process_alive(std::int64_t pid) {
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) {
        return false;
    }
    // EPERM: the process exists but belongs to someone else.
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::int64_t current_process_id() {
    return getpid();
}

}  // namespace quorl
