// Printing from tests: while a test's output is captured, everything written here (and through
// std::cout / std::cerr) lands in that test's buffer instead of the console.
#pragma once

#include <functional>
#include <string_view>
#include <thread>

namespace runner {

void print(std::string_view text);   // to standard output, or the capture
void eprint(std::string_view text);  // to standard error, or the capture

// Starts a thread that works for the test of the thread that starts it: it writes into that
// test's capture, and an exception that leaves `body` fails that test with its report in the
// test's output. Both count only until the test's body returns, when its output is taken: what
// the thread writes later is dropped, and a failure it raises later changes no result. Join it
// (the returned jthread joins when destroyed) before the body returns. Started by a thread of
// no test, it writes to the console and an exception that leaves `body` ends the process.
std::jthread start_thread(std::function<void()> body);

}  // namespace runner
