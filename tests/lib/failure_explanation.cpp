// Every part of the details is plain text after the failure report; streams and diffs show
// invisible bytes, so that what differs can be seen, and are cut so that a flood stays readable.
#include "failure_explanation.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <optional>

#include "golden_settings.hpp"
#include "golden_update.hpp"
#include "json_view.hpp"
#include "locations.hpp"
#include "platform/environment.hpp"
#include "platform/executable.hpp"
#include "platform/path_text.hpp"
#include "platform/signals.hpp"
#include "runner/assert.hpp"
#include "runner/text_diff.hpp"
#include "runner/text_style.hpp"
#include "scenario/scenario_set.hpp"
#include "shell_line.hpp"
#include "whole_file.hpp"

namespace golden {
namespace {

namespace fs = std::filesystem;

// A launch without a directory of its own is shown with this process's current directory. If that
// cannot be read, the error-code overload returns an empty path instead of throwing while a
// failure is being reported.
fs::path working_dir_of(const platform::ProcessLaunch& command) {
    if (command.working_dir) {
        return *command.working_dir;
    }
    std::error_code error;
    return fs::current_path(error);
}

// Filled by position, so the order must follow ShellCommand's fields: directory, variables,
// program, arguments.
ShellCommand shell_command_of(const platform::ProcessLaunch& command) {
    return {working_dir_of(command), command.env_overrides, command.program, command.args};
}

// Passes the program and each argument through shell_word separately, so the spaces added here are
// the separators between words.
std::string command_words(const platform::ProcessLaunch& command) {
    const Shell shell = native_shell();
    std::string words = shell_word(command.program, shell);
    for (const std::string& arg : command.args) {
        words += " " + shell_word(arg, shell);
    }
    return words;
}

// The heading counts the whole stream while the text below it is limited: a stream of 5000 bytes
// is announced as 5000, with kDetailsByteLimit (4096) as the limit for what is shown.
std::string stream_section(std::string_view name, std::string_view bytes) {
    std::string text = fmt::format("{}: {} bytes\n{}", name, bytes.size(),
                                   runner::visible_text(bytes, "  | ", kDetailsByteLimit));
    // The hint is for a stream over the limit whose sandbox is not being kept already; exactly
    // 4096 bytes gets none.
    if (bytes.size() > kDetailsByteLimit && !golden_settings().keep_sandbox) {
        text += fmt::format("  ({}=1 keeps both streams whole in the sandbox home)\n",
                            kKeepSandboxVariable);
    }
    return text;
}

// An exit status takes precedence: the signal is looked at only when there is no status, and
// signal 0 means that none is known.
std::string ending(const ToolRun& run) {
    if (!run.status) {
        if (run.signal != 0) {
            return fmt::format("killed by signal {} ({})", run.signal,
                               platform::signal_name(run.signal));
        }
        return "ended without an exit code";
    }
    const int code = *run.status;
    // The cast keeps the 32 bits and drops the sign, so -1073741819 prints as "exit code
    // -1073741819 (0xC0000005)".
    if (code < 0) {
        // A Windows status such as a crash's 0xC0000005 reads better in hexadecimal.
        return fmt::format("exit code {} (0x{:08X})", code, static_cast<std::uint32_t>(code));
    }
    return fmt::format("exit code {}", code);
}

// The command that runs this one test again with the update switch, in this process's settings.
std::string accept_command(std::string_view test_name) {
    // The line starts from this process's directory because a relative path in a variable copied
    // below means the same place only from there.
    ShellCommand command;
    std::error_code error;
    command.working_dir = fs::current_path(error);
    command.variables.emplace_back(std::string(kUpdateVariable), "1");
    // Those that choose the tool, the golden files and the scenario files.
    for (const std::string_view name :
         {std::string_view("QUORL_BINARY"), kGoldenDirVariable, scenario::kScenariosVariable}) {
        // An empty value counts as unset for both.
        if (const std::optional<std::string> value = platform::get_env(name);
            value && !value->empty()) {
            command.variables.emplace_back(std::string(name), *value);
        }
    }
    // When the executable's path is unknown the bare name is used, which leaves the shell to find
    // it.
    const std::optional<fs::path> self = platform::current_executable();
    command.program = self ? platform::path_to_utf8(*self) : "golden_live";
    command.args = {"--exact", std::string(test_name)};
    return shell_line(command, native_shell());
}

}  // namespace

// Only a run with a signal and no status changes the heading. A run with neither keeps the plain
// one, and its ending is told by explain_run.
std::string details_heading(const ToolRun* run) {
    if (run != nullptr && !run->status && run->signal != 0) {
        // What ended the tool explains everything after it; a reader sees it before the rest.
        return fmt::format("\n=== details: the tool was {} ===\n", ending(*run));
    }
    return "\n=== details ===\n";
}

// Variables are printed as they are, without quoting, because this part is for reading; the line
// meant for pasting into a shell comes from explain_kept_home.
std::string explain_command(const platform::ProcessLaunch& command) {
    std::string text = fmt::format("command: {}\n", command_words(command));
    text += fmt::format("  in: {}{}\n", platform::path_to_utf8(working_dir_of(command)),
                        command.working_dir ? "" : " (golden_live's own working directory)");
    for (const auto& [name, value] : command.env_overrides) {
        text += fmt::format("  with: {}={}\n", name, value);
    }
    return text;
}

// An empty program gets its own sentence, since "started from" would otherwise be followed by
// nothing.
std::string explain_start_failure(const platform::ProcessLaunch& command,
                                  const std::error_code& error) {
    std::string text = command.program.empty()
                           ? std::string("the tool could not be started: its location is empty")
                           : fmt::format("the tool could not be started from {}", command.program);
    text += fmt::format(" ({})\n", runner::describe_system_error(error));
    // The default places are listed only when the variable is absent, each with the reason it was
    // considered and a mark if nothing is there.
    if (!platform::get_env("QUORL_BINARY")) {
        text += "QUORL_BINARY is not set; the default tool was looked for at:\n";
        for (const auto& [place, why] : default_tool_places()) {
            // With an error code, exists() returns false for a place that cannot be examined, so
            // it is listed as missing and nothing is thrown.
            std::error_code exists_error;
            text += fmt::format("  {} ({}{})\n", platform::path_to_utf8(place), why,
                                fs::exists(place, exists_error) ? "" : ", missing");
        }
    }
    return text;
}

// Unlike the parts of the details block, the result has no newline at its end, because it goes
// inside a failure message.
std::string start_error_rendering(std::string_view program, const std::error_code& error) {
    if (program.empty()) {
        return fmt::format("could not start the tool, its path is empty: {}",
                           runner::describe_system_error(error));
    }
    return fmt::format("could not start {}: {}", program, runner::describe_system_error(error));
}

// Both streams are always listed, so an empty one still shows as "stderr: 0 bytes" and is not
// mistaken for one left out.
std::string explain_run(const ToolRun& run) {
    return fmt::format("ended: {}\n", ending(run)) + stream_section("stdout", run.out.view()) +
           stream_section("stderr", run.err.view());
}

std::string explain_kept_home(const platform::ProcessLaunch& command) {
    std::string home;
    // The sandbox home is known here only through the HOME override given to the tool. The loop
    // does not stop at a match, so the last HOME would win, and without one the name stays blank.
    for (const auto& [name, value] : command.env_overrides) {
        if (name == "HOME") {
            home = value;
        }
    }
    return fmt::format("sandbox home kept: {}\nre-run by hand: {}\n", home,
                       shell_line(shell_command_of(command), native_shell()));
}

// Expects the run to have been given HOME: with an empty home, the joined path is just the file
// name, relative to the current directory.
std::string keep_streams(const ToolRun& run) {
    fs::path home;
    for (const auto& [name, value] : run.command.env_overrides) {
        if (name == "HOME") {
            home = value;
        }
    }
    std::string text = "the tool's streams, whole:";
    // Each file is written and reported separately, so a failure on stdout is told in the line and
    // stderr is still attempted.
    for (const auto& [name, bytes] :
         {std::pair{kKeptStdout, run.out.view()}, std::pair{kKeptStderr, run.err.view()}}) {
        const fs::path file = home / name;
        const std::error_code error = write_file(file, bytes);
        text += error ? fmt::format(" {} could not be written ({})", file.string(),
                                    runner::describe_system_error(error))
                      : " " + file.string();
    }
    return text + "\n";
}

// Turns the flag into the stream name that explain_stream_mismatch expects: "standard output" for
// a diff, or empty, which means that an exit code was compared.
std::string explain_golden_mismatch(const fs::path& golden_file, std::string_view golden_bytes,
                                    std::string_view tool_bytes, bool show_diff, bool recordable,
                                    std::string_view test_name) {
    return explain_stream_mismatch(golden_file, golden_bytes, tool_bytes,
                                   show_diff ? "standard output" : "", recordable, test_name);
}

std::string explain_stream_mismatch(const fs::path& golden_file, std::string_view golden_bytes,
                                    std::string_view tool_bytes, std::string_view stream,
                                    bool recordable, std::string_view test_name) {
    // An empty stream name both leaves out the diff and makes the accept line speak of the exit
    // code instead of the output.
    const bool show_diff = !stream.empty();
    std::string text = fmt::format("golden file: {}\n", platform::path_to_utf8(golden_file));
    if (show_diff) {
        text += fmt::format("diff from the golden file (-) to the tool's {} (+):\n", stream);
        text += runner::unified_diff(
            golden_bytes, tool_bytes,
            {platform::path_to_utf8(golden_file), fmt::format("the tool's {}", stream)}, 3, true);
    }
    if (recordable) {
        text += fmt::format("to accept the tool's {} as the golden file: {}\n",
                            show_diff ? "output" : "exit code", accept_command(test_name));
    } else {
        text += fmt::format(
            "{}=1 does not record this run: the tool did not end with an exit code "
            "of its own (killed, or 126 or 127)\n",
            kUpdateVariable);
    }
    return text;
}

namespace {

// A JSON value on one line, cut as the streams are.
std::string json_line(const nlohmann::ordered_json& value) {
    // The cut is made on the compact JSON before invisible bytes are rendered, so both numbers
    // count JSON bytes: a value of 5000 bytes shows its first 4096 and "[... 904 more bytes]".
    const std::string compact = compact_json(value);
    if (compact.size() <= kDetailsByteLimit) {
        return runner::visible_line(compact);
    }
    return fmt::format("{} [... {} more bytes]",
                       runner::visible_line(std::string_view(compact).substr(0, kDetailsByteLimit)),
                       compact.size() - kDetailsByteLimit);
}

}  // namespace

// A null pointer means that the document has no such value, and prints as "nothing"; a JSON null
// that is present prints as "null". Callers must keep the two apart.
std::string explain_json_mismatch(std::string_view path, const nlohmann::ordered_json* found,
                                  const nlohmann::ordered_json& expected) {
    std::string text = fmt::format("failing value: {}\n", path);
    text += fmt::format("  expected: {}\n", json_line(expected));
    text += "     found: ";
    text += found != nullptr ? runner::styled(json_line(*found), runner::TextStyle::highlight)
                             : std::string("nothing (no such value)");
    text += '\n';
    return text;
}

std::string explain_missing_text(std::string_view stream_name, std::string_view stream,
                                 const std::vector<std::string_view>& expected) {
    std::string text;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        text += fmt::format("{} {}: {}\n", stream_name, i == 0 ? "should contain" : "   or contain",
                            runner::visible_line(expected[i]));
    }
    // Only the first text guides the search for a similar line, even when several would do. The
    // empty check comes first because front() on an empty vector is undefined.
    const std::optional<std::size_t> closest =
        expected.empty() ? std::nullopt : runner::closest_line(stream, expected.front());
    if (!closest) {
        return text + fmt::format("{} is empty\n", stream_name);
    }
    constexpr std::size_t kAround = 3;
    const std::size_t first = *closest > kAround ? *closest - kAround : 0;
    text += fmt::format("{}, its line {} the most like it (>):\n", stream_name, *closest + 1);
    std::size_t index = 0;
    std::size_t at = 0;
    // Walks the stream from its start, counting lines and printing only those inside the window;
    // it stops after the third line past the closest or at the end of the stream.
    while (at < stream.size() && index <= *closest + kAround) {
        const std::size_t feed = stream.find('\n', at);
        // A last line without a newline runs to the end of the stream; moving on to end + 1 then
        // passes the size and ends the loop.
        const std::size_t end = feed == std::string_view::npos ? stream.size() : feed;
        if (index >= first) {
            std::string_view line = stream.substr(at, end - at);
            // A long line is cut before it is rendered, so the count of remaining bytes refers to
            // the stream and not to the rendering.
            std::string shown = runner::visible_line(line.substr(0, kDetailsByteLimit));
            if (line.size() > kDetailsByteLimit) {
                shown += fmt::format(" [... {} more bytes of this line]",
                                     line.size() - kDetailsByteLimit);
            }
            if (index == *closest) {
                text += runner::styled("> | " + shown, runner::TextStyle::highlight) + "\n";
            } else {
                text += "  | " + shown + "\n";
            }
        }
        at = end + 1;
        ++index;
    }
    return text;
}

std::string explain_json(const nlohmann::ordered_json& document) {
    std::string text;
    // The path comes from the most recent JSON read, so the failing check's read must be the last
    // one made, and the node it read from must still exist.
    const JsonRead read = last_json_read();
    if (read.from != nullptr) {
        const std::optional<std::string> parent = json_path_of(document, *read.from);
        const std::string path = parent ? *parent : std::string("?");
        // The root's path is empty and takes no dot: key "options" read from the root gives
        // "options", and "label" read from "options[1]" gives "options[1].label". A parent that is
        // not found in the document shows as "?".
        const std::string full = fmt::format("{}{}{}", path, path.empty() ? "" : ".", read.key);
        const nlohmann::ordered_json* found = nullptr;
        // A key read from something other than an object leaves found null, which is reported as
        // no such value.
        if (read.from->is_object()) {
            if (const auto it = read.from->find(std::string(read.key)); it != read.from->end()) {
                found = &*it;
            }
        }
        if (read.compared_with) {
            // The text is wrapped as a JSON string so that it prints quoted, in the same form as
            // the value found.
            text += explain_json_mismatch(full, found, nlohmann::ordered_json(*read.compared_with));
        } else {
            text += fmt::format("failing value: {}\n", full);
        }
    }
    text += "document:\n";
    // The second limit is 64 bytes larger so that the added newline causes no further cut: 4096
    // bytes of document become 4097, within 4160.
    text += runner::visible_text(indented_json(document, kDetailsByteLimit) + "\n", "  | ",
                                 kDetailsByteLimit + 64);
    return text;
}

// Either setting alone is enough for a scope and its heading; each then adds its own sections.
// With both off the scope is null.
DetailsScope explain_run_failures(const ToolRun& run) {
    const GoldenSettings& settings = golden_settings();
    if (!settings.details && !settings.keep_sandbox) {
        return nullptr;
    }
    return std::make_unique<runner::FailureDetails>([&run, &settings] {
        std::string text = details_heading(&run);
        if (settings.details) {
            text += explain_command(run.command) + explain_run(run);
        }
        if (settings.keep_sandbox) {
            // The stream files are written when this text is built, not when the scope is created.
            text += explain_kept_home(run.command) + keep_streams(run);
        }
        return text;
    });
}

DetailsScope explain_start_failure_details(const platform::ProcessLaunch& command,
                                           const std::error_code& error) {
    if (!golden_settings().details) {
        return nullptr;
    }
    // The error is copied into the closure, but the command is held by reference and must outlive
    // the scope.
    return std::make_unique<runner::FailureDetails>([&command, error] {
        return details_heading() + explain_command(command) + explain_start_failure(command, error);
    });
}

DetailsScope explain_golden_file(const fs::path& golden_file, std::string_view golden_bytes,
                                 const ToolRun& run, bool show_diff, std::string_view golden_name) {
    if (!golden_settings().details) {
        return nullptr;
    }
    // The path is copied, while the golden bytes and the name stay views into the caller's
    // storage. The accept command needs the test's name, so golden name "help" becomes
    // "golden_help".
    return std::make_unique<runner::FailureDetails>(
        [golden_file, golden_bytes, &run, show_diff, golden_name] {
            return explain_golden_mismatch(golden_file, golden_bytes, run.out.view(), show_diff,
                                           recordable(run), fmt::format("golden_{}", golden_name));
        });
}

DetailsScope explain_missing(std::string_view stream_name, std::string_view stream,
                             std::vector<std::string_view> expected) {
    if (!golden_settings().details) {
        return nullptr;
    }
    // Moving the vector keeps the list alive but not the characters: its views, like the stream,
    // still point into the caller's texts.
    return std::make_unique<runner::FailureDetails>(
        [stream_name, stream, expected = std::move(expected)] {
            return explain_missing_text(stream_name, stream, expected);
        });
}

DetailsScope explain_document(const nlohmann::ordered_json& document) {
    if (!golden_settings().details) {
        return nullptr;
    }
    // The last read is looked up when the details are built, so a read made while the scope lives
    // is the one explained.
    return std::make_unique<runner::FailureDetails>([&document] { return explain_json(document); });
}

DetailsScope explain_scenario_golden(const fs::path& golden_file, std::string golden_bytes,
                                     std::string tool_bytes, std::string_view stream,
                                     const ToolRun& run, std::string test_name) {
    if (!golden_settings().details) {
        return nullptr;
    }
    // Both texts are owned by the closure, so a caller may pass temporaries such as redacted
    // output. The run is still held by reference and the stream name is still a view.
    return std::make_unique<runner::FailureDetails>([golden_file, golden = std::move(golden_bytes),
                                                     tool = std::move(tool_bytes), stream, &run,
                                                     name = std::move(test_name)] {
        return explain_stream_mismatch(golden_file, golden, tool, stream, recordable(run), name);
    });
}

DetailsScope explain_text_check(std::string expected, std::string_view stream,
                                std::string_view found) {
    if (!golden_settings().details) {
        return nullptr;
    }
    // Only the expected text is owned; the stream's name and contents are views that must stay
    // valid while the scope lives.
    return std::make_unique<runner::FailureDetails>([expected = std::move(expected), stream,
                                                     found] {
        return fmt::format("expected: {}\nfound on {}: {} bytes\n{}", expected, stream,
                           found.size(), runner::visible_text(found, "  | ", kDetailsByteLimit));
    });
}

DetailsScope explain_json_check(std::string path, const nlohmann::ordered_json* found,
                                std::optional<nlohmann::ordered_json> expected_value,
                                std::string expected, const nlohmann::ordered_json& document) {
    if (!golden_settings().details) {
        return nullptr;
    }
    // The found pointer and the document are not copied, so both must outlive the scope; the path
    // and the expectations are moved in.
    return std::make_unique<runner::FailureDetails>([path = std::move(path), found,
                                                     value = std::move(expected_value),
                                                     expected = std::move(expected), &document] {
        const std::string shown_path = path.empty() ? "(the document)" : path;
        std::string text;
        // With an expected value the two are shown as JSON and the wording in expected is not
        // used; without one, as for a kind or length check, that wording takes its place.
        if (value) {
            text = explain_json_mismatch(shown_path, found, *value);
        } else {
            text = fmt::format(
                "failing value: {}\n  expected: {}\n     found: {}\n", shown_path, expected,
                found != nullptr ? json_line(*found) : std::string("nothing (no such value)"));
        }
        return text + "document:\n" +
               runner::visible_text(indented_json(document, kDetailsByteLimit) + "\n", "  | ",
                                    kDetailsByteLimit + 64);
    });
}

}  // namespace golden
