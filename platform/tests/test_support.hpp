// What the platform tests share: the child program they start, scratch directories, variables of
// this process's environment for one scope, and facts about other processes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.hpp"
#include "platform/temp_dir.hpp"

namespace platform_test {

// The child program (child_program.cpp), built beside this test program.
std::filesystem::path child_program();

// A launch of the child program with these commands.
platform::ProcessLaunch child(std::vector<std::string> commands);

// A path as UTF-8, the form the child takes and prints.
std::string text_of(const std::filesystem::path& path);

// A directory removed with everything in it when the test ends, passed or failed.
struct ScratchDir : platform::TempDir {
    ScratchDir() : platform::TempDir(platform::TempDir::create("platform_test_")) {}
};

// Sets (or, with no value, removes) a variable of this process's environment, the one that
// children inherit and platform::get_env reads.
void set_env(const std::string& name, const std::optional<std::string>& value);

// Variables set in this process for one scope, each restored to what it was afterwards.
class ScopedEnv {
  public:
    explicit ScopedEnv(std::vector<std::pair<std::string, std::optional<std::string>>> vars);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The process id the child wrote to `file`, once it is there; 0 when it does not come in time.
std::int64_t wait_for_pid_file(const std::filesystem::path& file);

// True once the process is gone (or a zombie about to be reaped by whoever adopted it), waiting
// up to five seconds.
bool process_ends(std::int64_t pid);

void kill_process(std::int64_t pid);

// How many descriptors (POSIX) or handles (Windows) this process holds open.
std::size_t open_handle_count();

}  // namespace platform_test
