// Process identity: whether a process id names a running process, and this process's own id.
#pragma once

#include <cstdint>

namespace quorl {

// False for ids that are not positive or do not fit the platform's process id type, so that a
// record can never make the check address a process group or every process.
bool process_alive(std::int64_t pid);

std::int64_t current_process_id();

}  // namespace quorl
