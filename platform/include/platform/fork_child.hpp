// What a child process made by fork() must forget of its parent: the calling program registers
// actions that run in the child right after the fork, on its only thread.
#pragma once

namespace platform {

// Registers `action` to run in every child forked from now on (nothing where there is no fork).
void at_fork_in_child(void (*action)());

}  // namespace platform
