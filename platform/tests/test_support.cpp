// The platform tests' shared helpers that are the same on every system.
#include "test_support.hpp"

#include <fstream>
#include <thread>

#include "platform/environment.hpp"
#include "platform/executable.hpp"

namespace platform_test {

// Finds and launches the child program, turns paths into UTF-8, overrides environment variables
// for a scope and polls for a process id in a file. `child` builds its launch from `child_program`
// and `text_of`; ScopedEnv saves through platform::get_env and writes through `set_env`.
std::filesystem::path child_program() {
#ifdef _WIN32
    const char* name = "platform_child.exe";
#else
    const char* name = "platform_child";
#endif
    const auto self = platform::current_executable();
    return self ? self->parent_path() / name : std::filesystem::path(name);
}

platform::ProcessLaunch child(std::vector<std::string> commands) {
    return platform::ProcessLaunch{text_of(child_program()), std::move(commands), {}, std::nullopt};
}

std::string text_of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

ScopedEnv::ScopedEnv(std::vector<std::pair<std::string, std::optional<std::string>>> vars) {
    for (auto& [name, value] : vars) {
        saved_.emplace_back(name, platform::get_env(name));
        set_env(name, value);
    }
}

ScopedEnv::~ScopedEnv() {
    // Reverse order matters when a name is listed twice: for an unset X given 1 then 2, the saved
    // values are unset and 1, so restoring 1 first leaves X unset.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        set_env(it->first, it->second);
    }
}

std::int64_t wait_for_pid_file(const std::filesystem::path& file) {
    for (int i = 0; i < 1000; ++i) {
        std::ifstream in(file);
        std::int64_t pid = 0;
        if (in >> pid) {
            return pid;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

}  // namespace platform_test
