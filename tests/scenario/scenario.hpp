// One scenario file as golden_live runs it: the command, the fixtures written into the sandbox
// home before it, and the expectations checked after it, each with its place in the file.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace golden::scenario {

// A 1-based line and column in the scenario file.
struct Position {
    std::uint32_t line = 0;
    std::uint32_t column = 0;
};

// A time in a fixture: a fixed timestamp as written, or a distance before the run's start.
struct FixtureTime {
    std::string written;                      // as in the file: "3h ago", "2026-05-10T14:00:00Z"
    std::optional<std::chrono::seconds> ago;  // set for the relative form
};

// A file under the home with these bytes, or a directory when `directory` is set.
struct PlainFile {
    std::string path;  // relative to the home, '/'-separated, checked not to leave it
    std::string text;
    bool directory = false;
    Position at;
};

// The stored context of a tracked agent.
struct StoredContext {
    std::string agent;
    std::string text;
    Position at;
};

struct RegistryAgent {
    std::string id;
    FixtureTime last_active;
};

// The agent registry of the working directory.
struct AgentRegistry {
    std::vector<RegistryAgent> agents;
    std::optional<std::string> last_used;
    Position at;
};

// A session record; its process is golden_live itself (alive for the whole run) or one that has
// exited.
struct SessionRecord {
    enum class Process { live, exited };
    std::string agent;
    bool ready = true;
    Process process = Process::live;
    std::string state = "live";
    Position at;
};

enum class Stream { out, err };

// The exit code equals `code`.
struct ExitCodeIs {
    std::int32_t code = 0;
};

// A golden file: the exit code or a stream against `<stem>.<kind>` beside the scenario file, or
// against `<name>.<kind>` in the golden directory when `name` is given.
struct GoldenFile {
    enum class Kind { exitcode, out, err };
    Kind kind = Kind::out;
    std::optional<std::string> name;
};

// A text check on one stream; `contains` passes when any of `texts` is inside the stream.
struct StreamText {
    enum class Kind { contains, not_contains, starts_with, ends_with, equals };
    Stream stream = Stream::out;
    Kind kind = Kind::contains;
    std::vector<std::string> texts;
};

// One step of a path into a JSON document: a key, or an index into an array.
struct JsonStep {
    std::string key;
    std::optional<std::size_t> index;
};

// A check on the value at `path` in the JSON document on standard output.
struct JsonValue {
    enum class Kind { equals, is_string, absent, length, starts_with, ends_with, contains };
    std::string path_text;  // as written: "options[0].label"
    std::vector<JsonStep> path;
    Kind kind = Kind::equals;
    nlohmann::ordered_json value;  // the expected value, length or text
};

struct Expectation {
    std::variant<ExitCodeIs, GoldenFile, StreamText, JsonValue> check;
    std::optional<std::string> message;  // said instead of the default one
    Position at;
};

// What the output's varying parts are replaced with before a golden comparison.
struct Redactions {
    bool home = false;   // the sandbox home's path: "{home}"
    bool repo = false;   // the repository directory's path: "{repo}"
    bool times = false;  // each relative fixture time's timestamp: "{3h ago}"
};

struct Scenario {
    std::string name;
    Position name_at;
    std::uint32_t name_end_column = 0;  // one past the name's last character
    std::filesystem::path file;         // absolute
    std::string located_file;           // `file` as UTF-8, for failure locations to point into
    std::string source_path;            // as reports name it: relative to the project root
    std::vector<std::string> args;      // after `live`
    Position args_at;
    bool in_repo = false;  // run from `repo` inside the home (created when named) or the home
    bool host_settings = true;
    std::vector<PlainFile> files;
    std::vector<StoredContext> contexts;
    std::optional<AgentRegistry> registry;
    std::vector<SessionRecord> sessions;
    std::vector<Expectation> expectations;
    Redactions redact;
};

// The golden file of a scenario's own expectation: `<stem>.<kind>` beside the scenario file.
std::filesystem::path beside_golden_file(const Scenario& scenario, GoldenFile::Kind kind);

// "exitcode", "stdout" or "stderr".
std::string_view golden_extension(GoldenFile::Kind kind);

}  // namespace golden::scenario
