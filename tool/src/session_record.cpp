// Reading session records and judging whether an agent is online.
#include "session_record.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

#include "family_home.hpp"
#include "file_io.hpp"
#include "identifier.hpp"
#include "tool_error.hpp"

namespace quorl {
namespace {

[[noreturn]] void malformed(const std::filesystem::path& path, std::string_view why) {
    throw ToolError(fmt::format("malformed session record {}: {}", path.string(), why));
}

}  // namespace

std::optional<LiveSession> read_live_session(const std::filesystem::path& home,
                                             const std::string& id, const Context& context) {
    const auto dir = session_dir(home, id);
    std::error_code ec;
    // Without `ready` the agent is still starting or already gone; its info.json is not read.
    if (!std::filesystem::is_regular_file(dir / "ready", ec)) {
        return std::nullopt;
    }
    const auto info_path = dir / "info.json";
    const auto text = read_file_if_exists(info_path);
    if (!text) {
        return std::nullopt;
    }
    nlohmann::json info;
    try {
        info = nlohmann::json::parse(*text);
    } catch (const nlohmann::json::parse_error& e) {
        malformed(info_path, e.what());
    }
    if (!info.is_object()) {
        malformed(info_path, "not a JSON object");
    }
    if (!info.contains("state") || !info["state"].is_string()) {
        malformed(info_path, "\"state\" must be a string");
    }
    if (info["state"] != "live") {
        return std::nullopt;
    }
    // Only a positive id that fits a process id is usable: 0 or -1 would make a liveness probe
    // address a whole process group or every process.
    constexpr auto max_pid = std::numeric_limits<std::int32_t>::max();
    const auto& pid = info.contains("pid") ? info["pid"] : nlohmann::json();
    std::int64_t pid_value = 0;
    if (pid.is_number_unsigned()) {
        pid_value = static_cast<std::int64_t>(
            std::min<std::uint64_t>(pid.get<std::uint64_t>(), std::uint64_t{max_pid} + 1));
    } else if (pid.is_number_integer()) {
        pid_value = pid.get<std::int64_t>();
    }
    if (pid_value <= 0 || pid_value > max_pid) {
        malformed(info_path, "\"pid\" must be a positive process id");
    }
    LiveSession session{pid_value, {}};
    if (info.contains("started") && info["started"].is_string()) {
        session.started = info["started"].get<std::string>();
    }
    if (!context.process_alive(session.pid)) {
        return std::nullopt;
    }
    return session;
}

std::vector<std::string> session_ids(const std::filesystem::path& home) {
    std::vector<std::string> ids;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(sessions_dir(home), ec), end; !ec && it != end;
         it.increment(ec)) {
        auto name = it->path().filename().string();
        if (it->is_directory(ec) && is_safe_identifier(name)) {
            ids.push_back(std::move(name));
        }
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace quorl
