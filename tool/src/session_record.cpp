// Reading session records and judging whether an agent is online.
#include "session_record.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

#include "family_home.hpp"
#include "identifier.hpp"
#include "json_document.hpp"
#include "tool_error.hpp"

namespace quorl {
namespace {

// Does not return, so the checks in read_live_session can treat what follows a call as having
// passed.
[[noreturn]] void malformed(const std::filesystem::path& path, std::string_view why) {
    throw ToolError(fmt::format("malformed session record {}: {}", path.string(), why));
}

}  // namespace

std::optional<LiveSession> read_live_session(const std::filesystem::path& home,
                                             const std::string& id, const Context& context) {
    const auto dir = open_agent_dir(open_sessions(home), id);
    if (!dir) {
        return std::nullopt;
    }
    // Without `ready` the agent is still starting or already gone; its info.json is not read.
    if (!dir->has_file("ready")) {
        return std::nullopt;
    }
    const auto info_path = dir->path() / "info.json";
    // The file can vanish after the `ready` check, when the agent is just stopping. That counts as
    // offline, not as a malformed record.
    const auto text = dir->read_file("info.json");
    if (!text) {
        return std::nullopt;
    }
    nlohmann::ordered_json info;
    try {
        info = parse_json_document(*text);
    } catch (const JsonRejected& e) {
        malformed(info_path, e.what());
    }
    if (!info.is_object()) {
        malformed(info_path, "not a JSON object");
    }
    if (!info.contains("state") || !info["state"].is_string()) {
        malformed(info_path, "\"state\" must be a string");
    }
    // Tested before "pid", so a record in another state is simply offline even when its pid is
    // missing or unusable.
    if (info["state"] != "live") {
        return std::nullopt;
    }
    // Only a positive id that fits a process id is usable: 0 or -1 would make a liveness probe
    // address a whole process group or every process.
    constexpr auto max_pid = std::numeric_limits<std::int32_t>::max();
    // A missing key becomes a JSON null, which takes neither number branch below and leaves 0 for
    // the range check to reject. A fraction such as 12.5 ends the same way.
    const auto& pid = info.contains("pid") ? info["pid"] : nlohmann::ordered_json();
    std::int64_t pid_value = 0;
    if (pid.is_number_unsigned()) {
        // Clamped before the cast, since a value above the signed 64-bit range would not survive
        // it: 18446744073709551615 becomes 2147483648, one above max_pid, and is rejected below.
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
    // Probed last, so a malformed record is reported even when its process is gone.
    if (!context.process_alive(session.pid)) {
        return std::nullopt;
    }
    return session;
}

std::vector<std::string> session_ids(const std::filesystem::path& home) {
    std::vector<std::string> ids;
    const auto sessions = open_sessions(home);
    if (!sessions) {
        return ids;
    }
    // Taken by non-const reference so that an accepted name can be moved out; both checks must
    // come before the move.
    for (auto& name : sessions->entries()) {
        if (is_safe_identifier(name) && sessions->kind(name) == EntryKind::directory) {
            ids.push_back(std::move(name));
        }
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace quorl
