/*
 * Has the C library run given actions in forked children.
 */
#include <pthread.h>

#include "platform/fork_child.hpp"

namespace platform {

// Registrations add up and run in call order.
void at_fork_in_child(void (*action)()) {
    ::pthread_atfork(nullptr, nullptr, action);
}

}  // namespace platform
