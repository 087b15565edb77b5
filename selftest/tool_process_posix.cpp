// The self-test's process tricks and checks on POSIX systems.
#include "tool_process.hpp"

#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace golden {
namespace {

// Starts the program with the given spawn flags. No file actions are passed, so the child inherits
// every descriptor not marked close-on-exec, standard output and error among them. The strings are
// copied because argv needs mutable characters.
int spawn(const std::filesystem::path& program, const std::string& arg, short flags) {
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, flags);
    std::string program_text = program.string();
    std::string arg_text = arg;
    char* argv[] = {program_text.data(), arg_text.data(), nullptr};
    pid_t pid = 0;
    const int error = posix_spawn(&pid, program_text.c_str(), nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns its error number, so the exception is built from that value and not from
    // errno.
    if (error != 0) {
        throw std::system_error(error, std::generic_category(), "cannot start " + program_text);
    }
    return pid;
}

}  // namespace

void die_without_exit_code() {
    std::raise(SIGTERM);
    // Reached only if SIGTERM is blocked, ignored or handled; abort() still ends the process by a
    // signal.
    std::abort();
}

int parent_process_id() {
    return ::getppid();
}

int start_holding_output(const std::filesystem::path& program, const std::string& arg) {
    return spawn(program, arg, 0);
}

int start_escaped_holding_output(const std::filesystem::path& program, const std::string& arg) {
    // A new session also brings a new process group, so a signal sent to the caller's group misses
    // this child.
    return spawn(program, arg, POSIX_SPAWN_SETSID);
}

void ignore_console_interrupts() {}

std::string open_files() {
    std::string descriptors;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        descriptors += entry.path().filename().string() + " ";
    }
    return descriptors;
}

// Polls /proc up to 500 times, 10 ms apart, which makes the 5 seconds.
bool process_ends(int id) {
    for (int i = 0; i < 500; ++i) {
        std::ifstream stat("/proc/" + std::to_string(id) + "/stat");
        const std::string text((std::istreambuf_iterator<char>(stat)),
                               std::istreambuf_iterator<char>());
        // The state letter follows the parenthesised program name, which may itself contain
        // parentheses. In "42 (a) b) Z 1" the last one is found, and two characters on stands Z.
        // The npos test must come before substr, which would throw on an empty text.
        const auto close_paren = text.rfind(')');
        if (!stat || close_paren == std::string::npos || text.substr(close_paren + 2, 1) == "Z") {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace golden
