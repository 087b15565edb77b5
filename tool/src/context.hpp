// Everything a subcommand may touch of the outside world, passed explicitly so that the tool can
// run in-process under tests with temporary directories, a fixed clock and no real waiting.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quorl {

struct Context {
    // Arguments after the program name, e.g. {"live", "list"}.
    std::vector<std::string> args;
    // Looks up an environment variable; nullopt when it is not set.
    std::function<std::optional<std::string>(const std::string&)> getenv;
    // The directory the tool runs in; the repository's agent registry is found from here.
    std::filesystem::path cwd;
    std::ostream* out = nullptr;
    std::ostream* err = nullptr;
    std::function<std::chrono::system_clock::time_point()> now;
    // Waits; pulse-wait polls through it so tests can stand in a fake clock.
    std::function<void(std::chrono::milliseconds)> sleep;
    // Whether a process id names a running process.
    std::function<bool(std::int64_t)> process_alive;
};

// Runs one invocation and returns the process exit status.
int run(const Context& context);

}  // namespace quorl
