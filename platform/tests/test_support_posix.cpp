// The platform tests' helpers that read POSIX process facts.
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "test_support.hpp"

namespace platform_test {

// Changes this process's environment, signals processes and reads process facts from /proc.
// `kill_process` returns without waiting for the target to end, so `process_ends` is the call that
// polls for it.
void set_env(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}

bool process_ends(std::int64_t pid) {
    for (int i = 0; i < 500; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The command name may itself contain parentheses, so the last one is searched for: in "42
        // (a) b) Z 1" the state letter is two characters past it.
        const auto close_paren = text.rfind(')');
        if (!stat || close_paren == std::string::npos || text.substr(close_paren + 2, 1) == "Z") {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void kill_process(std::int64_t pid) {
    ::kill(static_cast<pid_t>(pid), SIGKILL);
}

std::size_t open_handle_count() {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                      std::filesystem::directory_iterator()));
}

}  // namespace platform_test
