// golden_live: end-to-end tests of the quorl `live` family, run as a child process in a
// throw-away home, judged by exit code, output streams, golden files and the pick-spec document.
#include "golden_live.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "install_layout.hpp"
#include "platform/environment.hpp"
#include "platform/file.hpp"
#include "platform/temp_dir.hpp"
#include "platform/thread.hpp"
#include "runner/number_errors.hpp"
#include "runner/text.hpp"

namespace golden {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// The C library's error numbers are of the generic category: on Windows the system category
// holds the system's own codes, under which the same number means something else.
std::error_code last_os_error() {
    return {errno, std::generic_category()};
}

// Whole-file writes and reads through the C library so a failure keeps its OS error code; "e"
// opens close-on-exec, so no tool started meanwhile by another test inherits the file.
std::error_code write_file(const fs::path& path, std::string_view bytes) {
    errno = 0;
    std::FILE* file = platform::open_file(path, "wbe");
    if (file == nullptr) {
        return last_os_error();
    }
    std::error_code error;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        error = last_os_error();
    }
    if (std::fclose(file) != 0 && !error) {
        error = last_os_error();
    }
    return error;
}

std::variant<std::string, std::error_code> read_file(const fs::path& path) {
    errno = 0;
    std::FILE* file = platform::open_file(path, "rbe");
    if (file == nullptr) {
        return last_os_error();
    }
    std::string content;
    std::array<char, 8192> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
        content.append(buffer.data(), n);
    }
    const bool failed = std::ferror(file) != 0;
    const std::error_code error = failed ? last_os_error() : std::error_code{};
    std::fclose(file);
    if (failed) {
        return error;
    }
    return content;
}

void create_dirs_required(const fs::path& dir) {
    std::error_code error;
    fs::create_directories(dir, error);
    if (error) {
        runner::fail_required_step(runner::describe_system_error(error));
    }
}

void write_file_required(const fs::path& path, std::string_view bytes) {
    if (const std::error_code error = write_file(path, bytes)) {
        runner::fail_required_step(runner::describe_system_error(error));
    }
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

bool is_unicode_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Appends the JSON string escaping of `text`: quotes and control characters only, since the
// caller has no backslashes left and every other byte may stand as it is.
void append_json_escaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"') {
            out += "\\\"";
        } else if (byte < 0x20) {
            out += fmt::format("\\u{:04x}", byte);
        } else {
            out += c;
        }
    }
}

std::string debug_scalar(const ordered_json& value) {
    switch (value.type()) {
        case ordered_json::value_t::null:
            return "Null";
        case ordered_json::value_t::boolean:
            return fmt::format("Bool({})", value.get<bool>() ? "true" : "false");
        case ordered_json::value_t::string:
            return fmt::format("String({})",
                               runner::debug_string(value.get_ref<const std::string&>()));
        default:
            return fmt::format("Number({})", value.dump());
    }
}

// Walks a JSON value with a stack of its own, not the call stack, so that a document nested
// thousands of levels deep cannot overflow a worker's stack. `open` writes a value's start (or
// all of a scalar) and says whether its elements follow; `key` and `close` write the rest.
template <class Open, class Key, class Close>
void walk_json(const ordered_json& root, std::string& out, std::string_view separator, Open open,
               Key key, Close close) {
    struct Frame {
        const ordered_json* value;
        ordered_json::const_iterator next;
    };
    std::vector<Frame> stack;
    const auto enter = [&](const ordered_json& value) {
        if (open(value, stack.size())) {
            stack.push_back({&value, value.cbegin()});
        }
    };
    enter(root);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.value->cend()) {
            close(*frame.value);
            stack.pop_back();
            continue;
        }
        if (frame.next != frame.value->cbegin()) {
            out += separator;
        }
        const auto element = frame.next++;
        if (frame.value->is_object()) {
            key(element.key());
        }
        enter(*element);  // may grow the stack: `frame` is not used after this
    }
}

// Deeper values are shown as "Array […]" or "Object {…}".
constexpr std::size_t kDebugDepthLimit = 64;

std::string debug_json(const ordered_json& root) {
    std::string out;
    walk_json(
        root, out, ", ",
        [&out](const ordered_json& value, std::size_t depth) {
            if (!value.is_array() && !value.is_object()) {
                out += debug_scalar(value);
                return false;
            }
            out += value.is_array() ? "Array [" : "Object {";
            if (depth >= kDebugDepthLimit && !value.empty()) {
                out += value.is_array() ? "\u2026]" : "\u2026}";
                return false;
            }
            return true;
        },
        [&out](const std::string& key) { out += fmt::format("{}: ", runner::debug_string(key)); },
        [&out](const ordered_json& value) { out += value.is_array() ? "]" : "}"; });
    return out;
}

const ordered_json& lookup(const ordered_json& value, std::string_view key) {
    static const ordered_json null_value;
    if (!value.is_object()) {
        return null_value;
    }
    const auto it = value.find(key);
    return it == value.end() ? null_value : *it;
}

const ordered_json& options_array(const ordered_json& document) {
    const ordered_json& options = lookup(document, "options");
    if (!options.is_array()) {
        runner::fail("options array");
    }
    return options;
}

std::string description_text(const ordered_json& entry) {
    const ordered_json& description = lookup(entry, "description");
    if (!description.is_string()) {
        runner::fail_absent_value();
    }
    return description.get<std::string>();
}

void expect_golden_exit_code(const ToolRun& run, std::string_view name) {
    runner::assert_eq_msg(run.exit_code(), golden_exitcode(name),
                          fmt::format("exit code mismatch for {}", name));
}

// Runs `live` plus `args` for the sandbox `home`, from `working_dir` when one is given.
ToolRun run_live(const fs::path& home, const std::optional<fs::path>& working_dir,
                 std::initializer_list<std::string_view> args, std::string_view context) {
    ToolCommand command = tool_command(home);
    if (working_dir) {
        command.current_dir(*working_dir);
    }
    for (const std::string_view arg : args) {
        command.arg(std::string(arg));
    }
    return run_tool(command, context);
}

// The repository directory, empty, inside the sandbox home.
fs::path create_empty_repo(const SandboxHome& home) {
    const fs::path repo = home.path() / "repo";
    create_dirs_required(repo);
    return repo;
}

}  // namespace

fs::path project_root() {
    return fs::path(GOLDEN_PROJECT_ROOT);
}

fs::path golden_dir() {
    if (const std::optional<fs::path> bin_dir = installed_bin_dir()) {
        return installed_golden_dir(*bin_dir);
    }
    return project_root() / "tests/golden/live";
}

std::string tool_path() {
    std::optional<std::string> value = platform::get_env("QUORL_BINARY");
    if (value && runner::is_valid_utf8(*value)) {
        return std::move(*value);
    }
    if (const std::optional<fs::path> bin_dir = installed_bin_dir()) {
        return installed_tool(*bin_dir).string();
    }
    return GOLDEN_DEFAULT_TOOL;
}

std::string host_settings_text(std::string_view tool_location) {
    std::string tool(tool_location);
    std::replace(tool.begin(), tool.end(), '\\', '/');
    std::string out = R"({"env":{"QUORL":")";
    append_json_escaped(out, tool);
    out += R"(","LIVE":")";
    append_json_escaped(out, tool);
    out += R"( live"},"hooks":{}})";
    return out;
}

SandboxHome::~SandboxHome() {
    const fs::path path = dir_.path();
    if (const std::error_code error = dir_.remove()) {
        platform::write_to_standard_error(
            fmt::format("warning: the sandbox home {} could not be removed: {}\n", path.string(),
                        runner::describe_system_error(error)));
    }
}

SandboxHome setup_sandbox_home() {
    SandboxHome home;
    try {
        home = SandboxHome(platform::TempDir::create(".tmp"));
    } catch (const std::system_error& error) {
        runner::fail_required_step(runner::describe_system_error(error.code()));
    }
    create_dirs_required(home.path() / ".claude");
    write_file_required(home.path() / ".claude" / "settings.json", host_settings_text(tool_path()));
    return home;
}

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
    platform::ProcessSpec launch;
    launch.program = tool_path();
    launch.args = {"live"};
    launch.env_overrides = {{"HOME", home.string()},
                            {"USERPROFILE", home.string()},
                            {"KESH_HOME", (home / ".kesh").string()}};
    launch.time_limit = tool_time_limit();
    return ToolCommand(std::move(launch));
}

runner::LossyText ToolRun::stdout_text() const {
    return runner::LossyText(out);
}

runner::LossyText ToolRun::stderr_text() const {
    return runner::LossyText(err);
}

ToolRun run_tool(const ToolCommand& command, std::string_view context) {
    try {
        platform::ProcessResult result = platform::run_and_capture(command.launch());
        if (result.timed_out) {
            runner::fail(fmt::format(
                "{}: the tool ran longer than {} ({} s) and was ended with everything it started",
                context, kToolTimeoutVariable,
                std::chrono::duration_cast<std::chrono::seconds>(*command.launch().time_limit)
                    .count()));
        }
        if (result.output_left_open) {
            runner::fail(fmt::format(
                "{}: the tool's output stayed open {} ms after the tool exited: a process it "
                "started outside its process group still holds it",
                context, command.launch().output_grace.count()));
        }
        return ToolRun{result.exit_code, std::move(result.out), std::move(result.err)};
    } catch (const std::system_error& error) {
        runner::fail(fmt::format("{}: {}", context, runner::describe_system_error(error.code())));
    }
}

std::string_view trim_unicode(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const runner::Utf8Char c = runner::decode_utf8(text, begin);
        if (!is_unicode_white_space(c.code_point)) {
            break;
        }
        begin += c.length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 &&
               end - start < 4) {
            --start;
        }
        if (!is_unicode_white_space(runner::decode_utf8(text, start).code_point)) {
            break;
        }
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::variant<std::int32_t, IntErrorKind> parse_i32(std::string_view text) {
    if (text.empty()) {
        return IntErrorKind::empty;
    }
    bool negative = false;
    std::size_t i = 0;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        i = 1;
        if (text.size() == 1) {
            return IntErrorKind::invalid_digit;
        }
    }
    // Accumulate toward the sign so that the minimum value needs no special case.
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return IntErrorKind::invalid_digit;
        }
        const int digit = c - '0';
        value = value * 10 + (negative ? -digit : digit);
        if (value > INT32_MAX) {
            return IntErrorKind::too_large;
        }
        if (value < INT32_MIN) {
            return IntErrorKind::too_small;
        }
    }
    return static_cast<std::int32_t>(value);
}

std::string_view describe(IntErrorKind kind) {
    switch (kind) {
        case IntErrorKind::empty:
            return runner::kNumberEmpty;
        case IntErrorKind::invalid_digit:
            return runner::kNumberInvalidDigit;
        case IntErrorKind::too_large:
            return runner::kNumberTooLarge;
        case IntErrorKind::too_small:
            return runner::kNumberTooSmall;
    }
    return "invalid number";
}

std::string golden_stdout(std::string_view name) {
    const fs::path path = golden_dir() / fmt::format("{}.stdout", name);
    auto content = read_file(path);
    if (const auto* error = std::get_if<std::error_code>(&content)) {
        runner::fail(fmt::format("Failed to read {}: {}", path.string(), error->message()));
    }
    std::string bytes = std::move(std::get<std::string>(content));
    return bytes;
}

std::int32_t read_exitcode_file(const fs::path& path) {
    auto content = read_file(path);
    if (const auto* error = std::get_if<std::error_code>(&content)) {
        runner::fail(fmt::format("Failed to read {}: {}", path.string(), error->message()));
    }
    const std::string& text = std::get<std::string>(content);
    if (!runner::is_valid_utf8(text)) {
        runner::fail(
            fmt::format("Failed to read {}: file did not contain valid UTF-8", path.string()));
    }
    const auto parsed = parse_i32(trim_unicode(text));
    if (const auto* kind = std::get_if<IntErrorKind>(&parsed)) {
        runner::fail_required_step(describe(*kind));
    }
    return std::get<std::int32_t>(parsed);
}

std::int32_t golden_exitcode(std::string_view name) {
    return read_exitcode_file(golden_dir() / fmt::format("{}.exitcode", name));
}

std::string format_registry_timestamp(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto seconds_since_epoch = floor<seconds>(time);
    const auto day = floor<days>(seconds_since_epoch);
    const year_month_day date{day};
    const hh_mm_ss clock{seconds_since_epoch - day};
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                       clock.hours().count(), clock.minutes().count(), clock.seconds().count());
}

std::string single_agent_registry_text() {
    return R"({"version":2,"ids":[{"id":"dorvik","last_active":"2026-05-10T14:00:00Z"}],"last_used":"dorvik"})";
}

std::string three_agent_registry_text(std::chrono::system_clock::time_point now) {
    using std::chrono::hours;
    return fmt::format(
        R"({{"version":2,"ids":[{{"id":"ririzidu","last_active":"{}"}},{{"id":"dorvik","last_active":"{}"}},{{"id":"zovidozi","last_active":"{}"}}],"last_used":"dorvik"}})",
        format_registry_timestamp(now - hours(120)), format_registry_timestamp(now - hours(3)),
        format_registry_timestamp(now - hours(24)));
}

std::string session_info_text(int pid) {
    return fmt::format(
        R"({{"quorl_id":"dorvik","started":"2026-05-10T14:00:00Z","mode":"test","pid":{},"session_id":"sess-1","state":"live","parent_pid":null,"parent_id":null,"agent_id":null,"cwd":null}})",
        pid);
}

void write_single_agent_registry(const fs::path& repo) {
    create_dirs_required(repo / ".claude");
    write_file_required(repo / ".claude" / "LIVE_AGENT_IDS.json", single_agent_registry_text());
}

void write_three_agent_registry(const fs::path& repo, std::chrono::system_clock::time_point now) {
    create_dirs_required(repo / ".claude");
    write_file_required(repo / ".claude" / "LIVE_AGENT_IDS.json", three_agent_registry_text(now));
}

void write_session_record(const fs::path& home, int pid) {
    const fs::path session = home / ".kesh/quorlery/dorvik";
    create_dirs_required(session);
    write_file_required(session / "ready", "");
    write_file_required(session / "info.json", session_info_text(pid));
}

std::string debug_string(const Json& json) {
    return debug_json(*json.value);
}

std::string compact_json(const ordered_json& document) {
    std::string out;
    walk_json(
        document, out, ",",
        [&out](const ordered_json& value, std::size_t) {
            if (!value.is_array() && !value.is_object()) {
                out += value.dump();
                return false;
            }
            out += value.is_array() ? "[" : "{";
            return true;
        },
        [&out](const std::string& key) {
            out += ordered_json(key).dump();
            out += ':';
        },
        [&out](const ordered_json& value) { out += value.is_array() ? "]" : "}"; });
    return out;
}

bool operator==(const Json& json, std::string_view text) {
    return json.value->is_string() && json.value->get_ref<const std::string&>() == text;
}

Json field(const ordered_json& value, std::string_view key) {
    return Json{&lookup(value, key)};
}

std::string JsonParseError::plain() const {
    return fmt::format("{} at line {} column {}", description, line, column);
}

std::string JsonParseError::diagnostic() const {
    return fmt::format("Error({}, line: {}, column: {})", runner::debug_string(description), line,
                       column);
}

namespace {

// Builds the document as the library's own parser does, through its public SAX interface, and
// keeps the error that stopped reading with its position: a number out of range is reported
// without a position of its own.
class LocatingDocumentBuilder final : public nlohmann::json_sax<ordered_json> {
  public:
    struct Error {
        std::size_t position = 0;
        std::string what;
        bool is_parse_error = false;  // else a number out of range
    };

    bool null() override { return add(nullptr); }
    bool boolean(bool value) override { return add(value); }
    bool number_integer(number_integer_t value) override { return add(value); }
    bool number_unsigned(number_unsigned_t value) override { return add(value); }
    bool number_float(number_float_t value, const string_t& /*text*/) override {
        return add(value);
    }
    bool string(string_t& value) override { return add(std::move(value)); }
    bool binary(binary_t& value) override { return add(ordered_json::binary(std::move(value))); }
    bool start_object(std::size_t /*elements*/) override { return open(ordered_json::object()); }
    bool key(string_t& name) override {
        // A repeated key keeps its first place and takes the last value, as the library's does.
        slot_ = &(*open_.back())[name];
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t /*elements*/) override { return open(ordered_json::array()); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t position, const std::string& /*last_token*/,
                     const ordered_json::exception& error) override {
        error_ = Error{position, error.what(),
                       dynamic_cast<const ordered_json::parse_error*>(&error) != nullptr};
        return false;
    }

    ordered_json& document() { return document_; }
    const std::optional<Error>& error() const { return error_; }

  private:
    // Places a value: the whole document, the next element of the open array, or the value of
    // the key just read. Containers stay open on a stack of their own, not the call stack.
    ordered_json* place(ordered_json&& value) {
        if (open_.empty()) {
            document_ = std::move(value);
            return &document_;
        }
        ordered_json& container = *open_.back();
        if (container.is_array()) {
            container.push_back(std::move(value));
            return &container.back();
        }
        *slot_ = std::move(value);
        return slot_;
    }
    bool add(ordered_json&& value) {
        place(std::move(value));
        return true;
    }
    bool open(ordered_json&& container) {
        open_.push_back(place(std::move(container)));
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }

    ordered_json document_;
    std::vector<ordered_json*> open_;
    ordered_json* slot_ = nullptr;
    std::optional<Error> error_;
};

// The position counts the character the parser stopped at, end of input included.
JsonParseError located_error(std::string_view text, std::size_t position, std::string_view what,
                             std::string_view prefix_end) {
    const std::size_t at = std::min<std::size_t>(position == 0 ? 0 : position - 1, text.size());
    const std::string_view before = text.substr(0, at);
    const std::size_t last_newline = before.rfind('\n');
    JsonParseError result;
    result.line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    result.column = last_newline == std::string_view::npos ? at + 1 : at - last_newline;
    const std::size_t cut = what.find(prefix_end);
    // The parser quotes the bytes it last read, which may be part of one character.
    result.description = runner::to_text_lossy(
        cut == std::string_view::npos ? what : what.substr(cut + prefix_end.size()));
    return result;
}

}  // namespace

std::variant<ordered_json, JsonParseError> parse_single_json(std::string_view text) {
    const std::string_view trimmed = trim_unicode(text);
    LocatingDocumentBuilder builder;
    if (ordered_json::sax_parse(trimmed.begin(), trimmed.end(), &builder)) {
        return std::move(builder.document());
    }
    const LocatingDocumentBuilder::Error& error = *builder.error();
    // "[json.exception.parse_error.101] parse error at line 1, column 2: {description}", or
    // "[json.exception.out_of_range.406] number overflow parsing '1e999'"
    return located_error(trimmed, error.position, error.what, error.is_parse_error ? ": " : "] ");
}

ordered_json pick_spec_document(const ToolRun& run, ExitCheck exit_check,
                                std::optional<std::string_view> expectation) {
    if (exit_check == ExitCheck::with_stderr) {
        runner::assert_eq_msg(
            run.exit_code(), 0,
            fmt::format("pick-spec should exit 0; stderr={}", run.stderr_text().view()));
    } else {
        runner::assert_eq(run.exit_code(), 0);
    }
    const runner::LossyText stdout_text = run.stdout_text();
    auto parsed = parse_single_json(stdout_text);
    if (const auto* error = std::get_if<JsonParseError>(&parsed)) {
        if (expectation) {
            runner::fail(fmt::format("{}: {}", *expectation, error->diagnostic()));
        }
        runner::fail(
            fmt::format("invalid JSON: {} \u2014 stdout: {}", error->plain(), stdout_text.view()));
    }
    return std::move(std::get<ordered_json>(parsed));
}

// The golden command tests: one subcommand in an empty sandbox, judged by its exit code, the
// golden output and the hints on standard error, in that order.

void run_golden_command(const GoldenCommand& test) {
    const SandboxHome home = setup_sandbox_home();
    ToolCommand command = tool_command(home.path());
    for (const std::string_view arg : test.args) {
        command.arg(std::string(arg));
    }
    const ToolRun run = run_tool(command, test.context);
    if (test.golden_name.empty()) {
        runner::assert_eq_msg(run.exit_code(), test.code, test.code_message);
    } else {
        expect_golden_exit_code(run, test.golden_name);
    }
    if (test.compare_stdout) {
        runner::assert_eq(run.stdout_bytes(), runner::ByteView{golden_stdout(test.golden_name)});
    }
    const runner::LossyText err = run.stderr_text();
    for (const StderrHint& hint : test.hints) {
        if (!contains(err, hint.text) &&
            (hint.alternative.empty() || !contains(err, hint.alternative))) {
            runner::fail(fmt::format(fmt::runtime(hint.message), err.view()));
        }
    }
}

RUNNER_TEST(golden_list_empty) {
    run_golden_command({.args = {"list"},
                        .context = "failed to run live.sh list",
                        .golden_name = "list_empty",
                        .compare_stdout = true,
                        .hints = {{"No online live agents. Pass --all to include offline.",
                                   {},
                                   "list_empty stderr should contain the D-10 hint, got: {}"}}});
}

RUNNER_TEST(golden_list_psyches_empty) {
    run_golden_command(
        {.args = {"list-psyches"},
         .context = "failed to run live.sh list-psyches",
         .golden_name = "list_psyches_empty",
         .hints = {{"No psyche agents.",
                    {},
                    "list_psyches_empty stderr should contain 'No psyche agents.', got: {}"}}});
}

RUNNER_TEST(golden_unknown_cmd) {
    run_golden_command(
        {.args = {"foobar"},
         .context = "failed to run quorl live foobar",
         .code = 2,
         .code_message = "unknown subcommand should exit 2 (CLI11 error)",
         .hints = {{"foobar", {}, "unknown_cmd stderr should mention 'foobar', got: {}"},
                   {"unrecognized subcommand", "Usage",
                    "unknown_cmd stderr should contain usage info, got: {}"}}});
}

RUNNER_TEST(golden_pulse_wait_too_short) {
    run_golden_command(
        {.args = {"pulse-wait", "10"},
         .context = "failed to run live.sh pulse-wait 10",
         .golden_name = "pulse_wait_too_short",
         .hints = {
             {"Minimum pulse period is 60 seconds",
              {},
              "pulse_wait_too_short stderr should contain minimum period message, got: {}"}}});
}

RUNNER_TEST(golden_psyche_download_none) {
    run_golden_command(
        {.args = {"psyche-download", "testid"},
         .context = "failed to run live.sh psyche-download testid",
         .golden_name = "psyche_download_none",
         .hints = {{"NO-CONTEXT:testid",
                    {},
                    "psyche_download_none stderr should contain 'NO-CONTEXT:testid', got: {}"}}});
}

RUNNER_TEST(golden_clear_psyche_none) {
    run_golden_command({.args = {"clear-psyche", "testid"},
                        .context = "failed to run live.sh clear-psyche testid",
                        .golden_name = "clear_psyche_none"});
}

// A tracked agent's stored context must come back on standard output.
RUNNER_TEST(golden_psyche_download_exists) {
    const SandboxHome home = setup_sandbox_home();
    const fs::path agent_dir = home.path() / ".kesh/psyches/tracked/agents/testid";
    create_dirs_required(agent_dir);
    write_file_required(agent_dir / "live_context.md", "test context");
    const ToolRun run = run_live(home.path(), std::nullopt, {"psyche-download", "testid"},
                                 "psyche-download failed");
    expect_golden_exit_code(run, "psyche_download_exists");
    const runner::LossyText out = run.stdout_text();
    if (!contains(out, "test context")) {
        runner::fail(fmt::format(
            "psyche_download_exists stdout should contain 'test context', got: {}", out.view()));
    }
}

// The fork guard: a source without stored context, or with an unsafe id, is refused.

RUNNER_TEST(fork_no_context_exits_1) {
    const SandboxHome home = setup_sandbox_home();
    const ToolRun run =
        run_live(home.path(), create_empty_repo(home), {"fork", "ghost-src", "ghost-new"}, "fork");
    runner::assert_eq(run.exit_code(), 1);
    const runner::LossyText err = run.stderr_text();
    if (!contains(err, "NO_CONTEXT:ghost-src")) {
        runner::fail(fmt::format(
            "fork_no_context stderr should contain 'NO_CONTEXT:ghost-src', got: {}", err.view()));
    }
}

RUNNER_TEST(fork_invalid_src_id_rejected) {
    const SandboxHome home = setup_sandbox_home();
    const ToolRun run = run_live(home.path(), create_empty_repo(home),
                                 {"fork", "../etc/passwd", "safe-new"}, "fork");
    runner::assert_eq(run.exit_code(), 1);
    const runner::LossyText err = run.stderr_text();
    if (!contains(err, "INVALID_SRC:")) {
        runner::fail(fmt::format("fork_invalid_src stderr should contain 'INVALID_SRC:', got: {}",
                                 err.view()));
    }
}

// The pick-spec scenarios: the document the tool prints for each set of known agents.

RUNNER_TEST(pick_spec_zero_agents_emits_prompt_new) {
    const SandboxHome home = setup_sandbox_home();
    const ToolRun run =
        run_live(home.path(), create_empty_repo(home), {"pick-spec"}, "pick-spec failed");
    const ordered_json document = pick_spec_document(run, ExitCheck::with_stderr, std::nullopt);
    runner::assert_eq(field(document, "kind"), "prompt-new");
    const ordered_json& options = options_array(document);
    runner::assert_eq_msg(options.size(), std::size_t{3}, "prompt-new surfaces top-3 starters");
    runner::assert_eq(field(options[0], "label"), "repo-bug-handler");
}

RUNNER_TEST(pick_spec_one_offline_agent_emits_auto) {
    const SandboxHome home = setup_sandbox_home();
    const fs::path repo = home.path() / "repo";
    write_single_agent_registry(repo);
    const ToolRun run = run_live(home.path(), repo, {"pick-spec"}, "pick-spec failed");
    const ordered_json document = pick_spec_document(run, ExitCheck::plain, "valid JSON on auto");
    runner::assert_eq(field(document, "kind"), "auto");
    runner::assert_eq(field(document, "id"), "dorvik");
}

RUNNER_TEST(pick_spec_three_offline_agents_emits_pick_sorted_by_recency) {
    const SandboxHome home = setup_sandbox_home();
    const fs::path repo = home.path() / "repo";
    write_three_agent_registry(repo);
    const ToolRun run = run_live(home.path(), repo, {"pick-spec"}, "pick-spec failed");
    const ordered_json document = pick_spec_document(run, ExitCheck::plain, "valid JSON on pick");
    runner::assert_eq(field(document, "kind"), "pick");
    const ordered_json& options = options_array(document);
    runner::assert_eq(options.size(), std::size_t{3});
    runner::assert_eq(field(options[0], "label"), "dorvik");
    runner::assert_eq(field(options[1], "label"), "zovidozi");
    runner::assert_eq(field(options[2], "label"), "ririzidu");
    const std::string description = description_text(options[0]);
    if (!description.ends_with(" ago")) {
        runner::fail(fmt::format("description should end with ' ago': {}", description));
    }
}

RUNNER_TEST(pick_spec_all_online_agents_emits_all_live) {
    const SandboxHome home = setup_sandbox_home();
    const fs::path repo = home.path() / "repo";
    write_single_agent_registry(repo);
    write_session_record(home.path(), platform::current_process_id());
    const ToolRun run = run_live(home.path(), repo, {"pick-spec"}, "pick-spec failed");
    const ordered_json document =
        pick_spec_document(run, ExitCheck::with_stderr, "valid JSON on all-live");
    runner::assert_eq_msg(field(document, "kind"), "all-live",
                          "every known agent online \u2192 all-live");
    const ordered_json& options = options_array(document);
    runner::assert_eq(options.size(), std::size_t{1});
    runner::assert_eq_msg(field(options[0], "label"), "Fork dorvik", "D-08 prefix convention");
    const std::string description = description_text(options[0]);
    if (!description.starts_with("live (")) {
        runner::fail(fmt::format("description: {}", description));
    }
    if (document.contains("body_addendum")) {
        runner::fail("D-06: no body_addendum");
    }
}

RUNNER_TEST(pick_spec_resolve_invalid_id_returns_error) {
    const SandboxHome home = setup_sandbox_home();
    const ToolRun run =
        run_live(home.path(), create_empty_repo(home), {"pick-spec", "--resolve", "../etc/passwd"},
                 "pick-spec --resolve failed");
    const ordered_json document =
        pick_spec_document(run, ExitCheck::plain, "valid JSON on resolve");
    runner::assert_eq(field(document, "kind"), "resolve");
    if (!lookup(document, "error").is_string()) {
        runner::fail(
            fmt::format("invalid id should set error field; got {}", compact_json(document)));
    }
}

// Sorted by name, as the runner requires; each entry's span is where RUNNER_TEST wrote its name.
runner::Registry registry() {
    const auto entry = [](const runner::DeclaredTest& test) {
        return runner::test_entry(test, "tests\\golden_live.cpp", runner::TestKind::integration);
    };
    static const std::array<runner::TestEntry, 14> entries = {
        entry(fork_invalid_src_id_rejected),
        entry(fork_no_context_exits_1),
        entry(golden_clear_psyche_none),
        entry(golden_list_empty),
        entry(golden_list_psyches_empty),
        entry(golden_psyche_download_exists),
        entry(golden_psyche_download_none),
        entry(golden_pulse_wait_too_short),
        entry(golden_unknown_cmd),
        entry(pick_spec_all_online_agents_emits_all_live),
        entry(pick_spec_one_offline_agent_emits_auto),
        entry(pick_spec_resolve_invalid_id_returns_error),
        entry(pick_spec_three_offline_agents_emits_pick_sorted_by_recency),
        entry(pick_spec_zero_agents_emits_prompt_new),
    };
    return entries;
}

}  // namespace golden
