// What each system supplies to the pthreads part of NamedThread (thread_pthread.cpp), which both
// systems share.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace platform {

// The stack size to ask pthreads for when `requested` was asked of NamedThread::start; throws
// std::system_error for a size the system cannot give.
std::size_t thread_stack_size(std::size_t requested);

// What a new thread runs first: it gives itself `name`, as far as the system takes names. Made
// before the thread starts, so that the thread only has to set it.
std::function<void()> thread_naming(const std::string& name);

}  // namespace platform
