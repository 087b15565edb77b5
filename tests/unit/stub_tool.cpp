// The stand-in tool as golden_live's unit tests drive it: replies go to files in its directory,
// and its notes come back from seen.json there.
#include "stub_tool.hpp"

#include "platform/path_text.hpp"
#include "scratch_files.hpp"

namespace golden {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

Seen::Seen(const fs::path& file)
    : doc_(ordered_json::parse(read_all(file), nullptr, /*allow_exceptions=*/false)) {
    // Text that does not parse becomes an empty object, so args() then answers "<no run>" and
    // variable() "<unset>" instead of throwing.
    if (doc_.is_discarded()) {
        doc_ = ordered_json::object();
    }
}

std::string Seen::args() const {
    if (!doc_.contains("args")) {
        return "<no run>";
    }
    std::string joined;
    for (const auto& arg : doc_["args"]) {
        // Arguments that contain spaces blur here: {"a b"} and {"a", "b"} both give "a b".
        joined += (joined.empty() ? "" : " ") + arg.get<std::string>();
    }
    return joined;
}

std::string Seen::variable(const char* name) const {
    const auto value = doc_.find(name);
    // The tool notes an unset variable as null; one set to nothing comes back as "", not
    // "<unset>".
    return value == doc_.end() || value->is_null() ? "<unset>" : value->get<std::string>();
}

std::string Seen::cwd() const {
    const std::string cwd = variable("cwd");
    // With home_canonical "/tmp/h", a cwd of "/tmp/h/repo" gives "repo"; the round trip through a
    // path joins them with the system's own separator.
    return cwd == platform::path_to_utf8(platform::path_from_utf8(variable("home_canonical")) /
                                         "repo")
               ? "repo"
               : cwd;
}

std::optional<std::string> Seen::file(const std::string& name) const {
    const auto entry = home().find(name);
    // A directory and an absent name both end here; has() tells them apart.
    if (entry == home().end() || entry->is_null()) {
        return std::nullopt;
    }
    return entry->get<std::string>();
}

std::vector<std::string> Seen::entries() const {
    std::vector<std::string> names;
    for (const auto& entry : home().items()) {
        names.push_back(entry.key());
    }
    return names;
}

const ordered_json& Seen::home() const {
    // Static, because the caller gets a reference that must outlive this call.
    static const ordered_json none = ordered_json::object();
    return doc_.contains("home") ? doc_["home"] : none;
}

StubTool::StubTool(const fs::path& dir)
    : dir_(dir),
      dir_env_("STUB_QUORL_DIR", make_dir(dir)),
      binary_env_("QUORL_BINARY", GOLDEN_STUB_QUORL) {}

void StubTool::reply(const Reply& reply) const {
    write_all(dir_ / "stdout", reply.out);
    write_all(dir_ / "stderr", reply.err);
    write_all(dir_ / "exit", reply.dies ? "die" : std::to_string(reply.exit_code));
    // Otherwise a run that never started would show the previous run's notes.
    fs::remove(dir_ / "seen.json");
}

}  // namespace golden
