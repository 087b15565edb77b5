// What a test may do that any process may: reopen or redirect its standard streams, fork, change
// directory, and end the whole process from any thread (chosen by ADOPTER_ENDING; without it
// these tests pass, so that CTest runs them as any other).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "runner/assert.hpp"
#include "runner/declare.hpp"
#include "runner/print.hpp"
#include "runner/thread_exit.hpp"

namespace {

// An unset variable and an empty one both give "", which callers take as no ending chosen.
std::string ending() {
    const char* how = std::getenv("ADOPTER_ENDING");
    return how != nullptr ? how : "";
}

std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The process id keeps programs running at the same time from writing to each other's file.
std::filesystem::path scratch_file(std::string_view name) {
    return std::filesystem::temp_directory_path() /
           (std::string(name) + "." + std::to_string(::getpid()));
}

// Returns on no path: any value not listed reaches the throw, which nothing on the detached thread
// catches, so std::terminate follows.
[[noreturn]] void end_the_process(const std::string& how) {
    if (how == "abort") {
        std::abort();
    }
    if (how == "exit") {
        std::exit(0);
    }
    if (how == "terminate") {
        std::terminate();
    }
    if (how == "_Exit") {
        std::_Exit(0);
    }
    throw std::runtime_error("thrown on a thread of no test");
}

RUNNER_TEST(reopens_stdout) {
    const std::filesystem::path path = scratch_file("adopter_reopened");
    // Keeps the original output open under a second descriptor, because freopen closes the one
    // stdout had.
    const int saved = ::dup(1);
    runner::assert_true(std::freopen(path.c_str(), "w", stdout) != nullptr);
    std::printf("sent to the file\n");
    // Must come before descriptor 1 is put back: text still buffered would otherwise go to the
    // restored output and the file would read empty.
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    const std::string written = file_text(path);
    std::filesystem::remove(path);
    // Compared last, so that a mismatch is reported with descriptor 1 restored and the file
    // removed.
    runner::assert_eq(written, "sent to the file\n");
}

RUNNER_TEST(redirects_stderr_with_dup2) {
    const std::filesystem::path path = scratch_file("adopter_redirected");
    const int saved = ::dup(2);
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(file, 2);
    ::close(file);
    // write goes straight to the descriptor, with no stdio buffer to flush; 17 is the length of
    // the text with its newline.
    runner::assert_eq(::write(2, "sent to the file\n", 17), 17);
    ::dup2(saved, 2);
    ::close(saved);
    const std::string written = file_text(path);
    std::filesystem::remove(path);
    runner::assert_eq(written, "sent to the file\n");
}

RUNNER_TEST(forks_a_child_that_exits_3) {
    const pid_t child = ::fork();
    if (child == 0) {
        std::printf("printed by the child\n");
        // Ends the child inside the test body, so it never returns into the runner's code;
        // std::exit also flushes the line printed above.
        std::exit(3);
    }
    int status = 0;
    runner::assert_eq(::waitpid(child, &status, 0), child);
    // The exit code in status has a meaning only after a normal exit, so this check comes first.
    runner::assert_true(WIFEXITED(status));
    runner::assert_eq(WEXITSTATUS(status), 3);
}

RUNNER_TEST(changes_directory) {
    // The working directory belongs to the whole process and is not put back here, so it stays
    // changed for whatever runs later in it.
    std::filesystem::current_path(std::filesystem::temp_directory_path());
}

RUNNER_TEST(ends_from_a_stray_thread) {
    const std::string how = ending();
    // "at_thread_exit" is left to the test below that registers the action.
    if (how.empty() || how == "at_thread_exit") {
        return;
    }
    runner::print("output of the test whose thread ends the process\n");
    // The lambda holds its own copy of the string, as a detached thread may outlive this body.
    std::thread([how] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        end_the_process(how);
    }).detach();
    // Far longer than the thread's 200 ms, so the ending comes while this test is still running.
    std::this_thread::sleep_for(std::chrono::seconds(5));
}

RUNNER_TEST(exits_in_an_at_thread_exit_action) {
    if (ending() == "at_thread_exit") {
        runner::at_thread_exit([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            std::exit(0);
        });
    }
}

RUNNER_TEST(sleeps_beside_an_ending) {
    runner::print("output of the sibling\n");
    // With an ending chosen, 2000 ms outlasts the 200 ms delays above, so a run beside those tests
    // is cut off midway.
    std::this_thread::sleep_for(std::chrono::milliseconds(ending().empty() ? 0 : 2000));
}

}  // namespace
