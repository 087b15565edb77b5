// Printing from tests: while a test's output is captured, everything written here (and through
// std::cout / std::cerr) lands in that test's buffer instead of the console.
#pragma once

#include <functional>
#include <string_view>
#include <thread>

namespace runner {

void print(std::string_view text);   // to standard output, or the capture
void eprint(std::string_view text);  // to standard error, or the capture

// Starts a thread that writes into the same capture as the thread that starts it.
std::jthread start_thread(std::function<void()> body);

}  // namespace runner
