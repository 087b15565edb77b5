// A prepared run of the tool under test. The program is the tool location computed afresh; only
// the three home variables differ from golden_live's own environment.
#include "tool_command.hpp"

#include <cstdint>

#include "locations.hpp"
#include "platform/path_text.hpp"
#include "runner/setting.hpp"

namespace golden {

namespace fs = std::filesystem;

ToolCommand& ToolCommand::arg(std::string text) {
    launch_.args.push_back(std::move(text));
    return *this;
}

ToolCommand& ToolCommand::current_dir(fs::path dir) {
    launch_.working_dir = std::move(dir);
    return *this;
}

std::optional<std::chrono::seconds> tool_time_limit() {
    const std::optional<std::uint64_t> seconds = runner::number_setting(kToolTimeoutVariable);
    // Beyond a few decades a limit is no limit, and the count must fit the clock's type.
    if (!seconds || *seconds > std::uint64_t{1} << 32) {
        return std::nullopt;
    }
    return std::chrono::seconds(*seconds);
}

ToolCommand tool_command(const fs::path& home) {
    platform::ProcessLaunch launch;
    launch.program = tool_path();
    launch.args = {"live"};
    launch.env_overrides = {{"HOME", platform::path_to_utf8(home)},
                            {"USERPROFILE", platform::path_to_utf8(home)},
                            {"KESH_HOME", platform::path_to_utf8(home / ".kesh")}};
    launch.time_limit = tool_time_limit();
    return ToolCommand(std::move(launch));
}

}  // namespace golden
