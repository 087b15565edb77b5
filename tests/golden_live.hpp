// End-to-end tests of the quorl `live` family: the registry, and the sandbox, invocation, golden
// and fixture operations the tests share (exposed so the unit tests can exercise them).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/process.hpp"
#include "platform/temp_dir.hpp"
#include "runner/assert.hpp"
#include "runner/declare.hpp"
#include "runner/setting.hpp"
#include "runner/test_entry.hpp"
#include "runner/text.hpp"

namespace golden {

// The fourteen tests, sorted by name.
runner::Registry registry();

// Where the project and its golden files are, fixed at build time.
std::filesystem::path project_root();
std::filesystem::path golden_dir();

// QUORL_BINARY when set to valid Unicode (taken as is, even empty), else the bundled build.
std::string tool_path();

// A private home directory for one tool run; removed with its content when released. One that
// cannot be removed is named on standard error; the test's outcome stays as it is.
class SandboxHome {
  public:
    SandboxHome() = default;
    explicit SandboxHome(platform::TempDir dir) : dir_(std::move(dir)) {}
    SandboxHome(SandboxHome&&) = default;
    SandboxHome& operator=(SandboxHome&&) = default;
    ~SandboxHome();

    const std::filesystem::path& path() const { return dir_.path(); }

  private:
    platform::TempDir dir_;
};

// The host's settings for a tool location: backslashes become slashes, and the value is
// JSON-escaped so that no location can break the document.
std::string host_settings_text(std::string_view tool_location);

// Creates the sandbox home with `.claude/settings.json` in it; any failure ends the test.
SandboxHome setup_sandbox_home();

// A prepared run of the tool: "live" first, HOME, USERPROFILE and KESH_HOME in the sandbox.
class ToolCommand {
  public:
    explicit ToolCommand(platform::ProcessSpec launch) : launch_(std::move(launch)) {}
    ToolCommand& arg(std::string text);
    ToolCommand& current_dir(std::filesystem::path dir);
    const platform::ProcessSpec& launch() const { return launch_; }

  private:
    platform::ProcessSpec launch_;
};

// The opt-in limit on each tool run, in whole seconds; unset: the tool is waited for without one.
inline constexpr std::string_view kToolTimeoutVariable = "GOLDEN_TOOL_TIMEOUT";
std::optional<std::chrono::seconds> tool_time_limit();

ToolCommand tool_command(const std::filesystem::path& home);

// What one run of the tool left behind.
struct ToolRun {
    std::optional<int> status;  // absent when the tool ended without an exit code
    platform::CapturedText out;
    platform::CapturedText err;

    std::int32_t exit_code() const { return status.value_or(-1); }
    runner::ByteView stdout_bytes() const { return {out}; }
    // Views of `out` and `err`: copies only where invalid UTF-8 had to be replaced.
    runner::LossyText stdout_text() const;
    runner::LossyText stderr_text() const;
};

// Runs the tool to its end; a start or wait failure, a run past the time limit, or output held
// open after the tool exited ends the test with "{context}: " and what happened.
ToolRun run_tool(const ToolCommand& command, std::string_view context);

// Removes characters with the Unicode White_Space property from both ends of UTF-8 text.
std::string_view trim_unicode(std::string_view text);

// Strict decimal i32: one optional sign, then digits only.
enum class IntErrorKind { empty, invalid_digit, too_large, too_small };
std::variant<std::int32_t, IntErrorKind> parse_i32(std::string_view text);
std::string_view describe(IntErrorKind kind);

// Golden readers; failures end the test ("Failed to read {path}: {error}" or a required step).
std::string golden_stdout(std::string_view name);
std::int32_t golden_exitcode(std::string_view name);
std::int32_t read_exitcode_file(const std::filesystem::path& path);

// Fixtures for the pick-spec scenarios.
std::string format_registry_timestamp(std::chrono::system_clock::time_point time);
std::string single_agent_registry_text();
std::string three_agent_registry_text(std::chrono::system_clock::time_point now);
std::string session_info_text(int pid);
void write_single_agent_registry(const std::filesystem::path& repo);
void write_three_agent_registry(
    const std::filesystem::path& repo,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
void write_session_record(const std::filesystem::path& home, int pid);

// A JSON value as failure messages show it; equal to a text only when it is that string. Values
// nested deeper than 64 levels are cut, each cut shown as "Array […]" or "Object {…}".
struct Json {
    const nlohmann::ordered_json* value;
};
std::string debug_string(const Json& json);

// The document written back as compact JSON, keys in their order, at any depth.
std::string compact_json(const nlohmann::ordered_json& document);
bool operator==(const Json& json, std::string_view text);

// Reading a key of anything that is not an object, or a missing key, gives null.
Json field(const nlohmann::ordered_json& value, std::string_view key);

struct JsonParseError {
    std::string description;
    std::size_t line = 0;
    std::size_t column = 0;

    std::string plain() const;       // "{desc} at line {l} column {c}"
    std::string diagnostic() const;  // Error("{desc}", line: {l}, column: {c})
};

// Exactly one JSON value, surrounding Unicode white space allowed.
std::variant<nlohmann::ordered_json, JsonParseError> parse_single_json(std::string_view text);

// How a pick-spec scenario reports a non-zero exit.
enum class ExitCheck { plain, with_stderr };

// The shared checks on a pick-spec run: exit code 0 and one JSON document on standard output.
// Without an `expectation` a parse failure reads "invalid JSON: ... — stdout: ...".
nlohmann::ordered_json pick_spec_document(const ToolRun& run, ExitCheck exit_check,
                                          std::optional<std::string_view> expectation);

// A hint that standard error must hold: `text`, or failing that `alternative`; `message` gets
// the whole standard error text where it says {}.
struct StderrHint {
    std::string_view text{};
    std::string_view alternative{};
    std::string_view message{};
};

// One golden command test. The exit code either matches the golden file of `golden_name` or
// equals `code`, with `code_message`.
struct GoldenCommand {
    std::vector<std::string_view> args{};
    std::string_view context{};
    std::string_view golden_name{};  // empty: the exit code must equal `code`
    std::int32_t code = 0;
    std::string_view code_message{};
    bool compare_stdout = false;  // raw bytes against the golden `.stdout`, after the exit code
    std::vector<StderrHint> hints{};
};

// The body the golden command tests share: one subcommand in an empty sandbox, judged by its
// exit code, then the golden output, then the hints on standard error.
void run_golden_command(const GoldenCommand& test);

// The test bodies.
extern const runner::DeclaredTest fork_invalid_src_id_rejected;
extern const runner::DeclaredTest fork_no_context_exits_1;
extern const runner::DeclaredTest golden_clear_psyche_none;
extern const runner::DeclaredTest golden_list_empty;
extern const runner::DeclaredTest golden_list_psyches_empty;
extern const runner::DeclaredTest golden_psyche_download_exists;
extern const runner::DeclaredTest golden_psyche_download_none;
extern const runner::DeclaredTest golden_pulse_wait_too_short;
extern const runner::DeclaredTest golden_unknown_cmd;
extern const runner::DeclaredTest pick_spec_all_online_agents_emits_all_live;
extern const runner::DeclaredTest pick_spec_one_offline_agent_emits_auto;
extern const runner::DeclaredTest pick_spec_resolve_invalid_id_returns_error;
extern const runner::DeclaredTest pick_spec_three_offline_agents_emits_pick_sorted_by_recency;
extern const runner::DeclaredTest pick_spec_zero_agents_emits_prompt_new;

}  // namespace golden
