// A prepared run of the tool under test: "live" first, and HOME, USERPROFILE and KESH_HOME in
// the sandbox home.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/process.hpp"

namespace golden {

class ToolCommand {
  public:
    explicit ToolCommand(platform::ProcessLaunch launch) : launch_(std::move(launch)) {}
    ToolCommand& arg(std::string text);
    ToolCommand& current_dir(std::filesystem::path dir);
    const platform::ProcessLaunch& launch() const { return launch_; }

  private:
    platform::ProcessLaunch launch_;
};

// The opt-in limit on each tool run, in whole seconds; unset: the tool is waited for without one.
inline constexpr std::string_view kToolTimeoutVariable = "GOLDEN_TOOL_TIMEOUT";
std::optional<std::chrono::seconds> tool_time_limit();

ToolCommand tool_command(const std::filesystem::path& home);

}  // namespace golden
