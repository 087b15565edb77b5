// Windows starts processes afresh: no child inherits the parent's memory.
#include "platform/fork_child.hpp"

namespace platform {

void at_fork_in_child(void (*)()) {}

}  // namespace platform
