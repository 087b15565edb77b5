// faulty_quorl: a quorl that misbehaves on purpose, one way per FAULTY_MODE, so that the selftest
// can show golden_live catching each fault; every subcommand a mode does not take over goes to
// the real tool named by FAULTY_REAL_QUORL.
// Extend this one for a fault the real golden_live must report (a new FAULTY_MODE); for a reply
// in golden_live's unit tests use tests/unit/stub_quorl.cpp, for what a child process does to the
// platform layer platform/tests/child_program.cpp.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/environment.hpp"
#include "platform/executable.hpp"
#include "platform/path_text.hpp"
#include "platform/process.hpp"
#include "platform/thread.hpp"
#include "tool_process.hpp"

namespace golden {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

enum class Action {
    plain,       // print `out` and `err`, exit with `exit_code`
    killed,      // print `err`, then die without an exit code (a crash's status on Windows)
    segfault,    // print `err`, then die by SIGSEGV
    flood,       // 48 MiB on both streams at once, then as plain
    big_out,     // 64 MiB on stdout, then as plain
    slow_close,  // `out`, close stdout, `err`, a pause with stderr open, `err_later`, exit
    record,      // dump what the tool received into FAULTY_DUMP_DIR, then run the real tool
    deep,  // `out`, 5,000 nested arrays, `err_later`, on stdout: a document too deep to recurse
    // The three below start a process that holds the tool's output for 30 s and note both in
    // FAULTY_DUMP_DIR; the tool then:
    hang,         // sleeps for 30 s, with Ctrl-C ignored (it and its process)
    leave_child,  // behaves as the real tool, leaving the process running in its group
    escape,       // the same, the process in a session of its own (POSIX only)
    correct,      // behave as the real tool
};

struct Behaviour {
    std::string_view mode = {};
    std::string_view subcommand = {};  // the `live` subcommand taken over; empty: all of them
    Action action = Action::plain;
    int exit_code = 0;
    std::string_view out = {};
    std::string_view err = {};
    std::string_view err_later = {};
    Action others = Action::correct;  // what the subcommands not taken over do
};

constexpr std::string_view list_hint = "No online live agents. Pass --all to include offline.\n";

// The faults, one per mode. Documents for pick-spec are written as the tool would print them.
// clang-format off
constexpr Behaviour behaviours[] = {
    // list: exit code against the golden value, stdout bytes against the golden file, the hint.
    {.mode = "list_exit_3", .subcommand = "list", .exit_code = 3, .err = list_hint},
    {.mode = "list_killed", .subcommand = "list", .action = Action::killed, .err = list_hint},
    {.mode = "list_segfault", .subcommand = "list", .action = Action::segfault, .err = list_hint},
    {.mode = "list_stdout_ok", .subcommand = "list", .out = "ok", .err = list_hint},
    {.mode = "list_extra_line", .subcommand = "list", .out = "extra line\n", .err = list_hint},
    {.mode = "list_exit_126", .subcommand = "list", .exit_code = 126, .out = "x\n", .err = list_hint},
    {.mode = "list_hint_on_stdout", .subcommand = "list", .out = list_hint},
    {.mode = "list_hint_lower_case", .subcommand = "list",
     .err = "no online live agents. pass --all to include offline.\n"},
    {.mode = "list_hint_within_invalid_utf8", .subcommand = "list",
     .err = "\xff\xfe" "No online live agents. Pass --all to include offline.\xc3\n"},
    // A mismatch whose message is long in the making: the test is still failing well after
    // the tool has ended.
    {.mode = "list_64_mib", .subcommand = "list", .action = Action::big_out, .err = list_hint},
    {.mode = "list_64_mib_others_hang", .subcommand = "list", .action = Action::big_out,
     .err = list_hint, .others = Action::hang},

    // list-psyches
    {.mode = "psyches_exit_1", .subcommand = "list-psyches", .exit_code = 1,
     .err = "No psyche agents.\n"},
    {.mode = "psyches_hint_lower_case", .subcommand = "list-psyches", .err = "no psyche agents.\n"},
    {.mode = "psyches_hint_on_stdout", .subcommand = "list-psyches", .out = "No psyche agents.\n"},
    {.mode = "psyches_hint_split_by_invalid_utf8", .subcommand = "list-psyches",
     .err = "No psyche\xff agents.\n"},
    {.mode = "psyches_hint_within_invalid_utf8", .subcommand = "list-psyches",
     .err = "\x80" "No psyche agents.\xf0\x9f\n"},

    // an undefined subcommand
    {.mode = "unknown_exit_0", .subcommand = "foobar",
     .err = "error: unrecognized subcommand 'foobar'\n"},
    {.mode = "unknown_exit_1", .subcommand = "foobar", .exit_code = 1,
     .err = "error: unrecognized subcommand 'foobar'\n"},
    {.mode = "unknown_killed", .subcommand = "foobar", .action = Action::killed,
     .err = "error: unrecognized subcommand 'foobar'\n"},
    {.mode = "unknown_without_word", .subcommand = "foobar", .exit_code = 2,
     .err = "error: unrecognized subcommand\n"},
    {.mode = "unknown_without_usage", .subcommand = "foobar", .exit_code = 2,
     .err = "error: no such command 'foobar'\n"},
    {.mode = "unknown_usage_lower_case", .subcommand = "foobar", .exit_code = 2,
     .err = "foobar?\nusage: quorl live <COMMAND>\n"},
    {.mode = "unknown_usage_only", .subcommand = "foobar", .exit_code = 2,
     .err = "what is foobar?\nUsage: quorl live <COMMAND>\n"},
    {.mode = "unknown_unrecognized_only", .subcommand = "foobar", .exit_code = 2,
     .err = "unrecognized subcommand 'foobar'\n"},

    // pulse-wait 10
    {.mode = "pulse_exit_0", .subcommand = "pulse-wait",
     .err = "Minimum pulse period is 60 seconds (got 10).\n"},
    {.mode = "pulse_wrong_minimum", .subcommand = "pulse-wait", .exit_code = 1,
     .err = "Minimum pulse period is 30 seconds (got 10).\n"},
    {.mode = "pulse_message_on_stdout", .subcommand = "pulse-wait", .exit_code = 1,
     .out = "Minimum pulse period is 60 seconds (got 10).\n"},

    // psyche-download testid, without and with a stored context
    {.mode = "download_none_exit_0", .subcommand = "psyche-download", .err = "NO-CONTEXT:testid\n"},
    {.mode = "download_none_underscore", .subcommand = "psyche-download", .exit_code = 1,
     .err = "NO_CONTEXT:testid\n"},
    {.mode = "download_exists_exit_1", .subcommand = "psyche-download", .exit_code = 1,
     .out = "test context"},
    {.mode = "download_exists_on_stderr", .subcommand = "psyche-download", .err = "test context"},
    {.mode = "download_exists_capitalised", .subcommand = "psyche-download", .out = "Test context"},
    {.mode = "download_exists_decorated", .subcommand = "psyche-download",
     .out = "# testid\n\ntest context\n"},

    // clear-psyche testid
    {.mode = "clear_exit_1", .subcommand = "clear-psyche", .exit_code = 1},
    {.mode = "clear_killed", .subcommand = "clear-psyche", .action = Action::killed},
    {.mode = "clear_noisy", .subcommand = "clear-psyche", .out = "\xff\xfe whatever\n",
     .err = "warning: nothing to clear\n"},

    // fork, from a source without context or with an unsafe id
    {.mode = "fork_exit_0", .subcommand = "fork",
     .err = "NO_CONTEXT:ghost-src\nINVALID_SRC:../etc/passwd\n"},
    {.mode = "fork_exit_2", .subcommand = "fork", .exit_code = 2,
     .err = "NO_CONTEXT:ghost-src\nINVALID_SRC:../etc/passwd\n"},
    {.mode = "fork_killed", .subcommand = "fork", .action = Action::killed,
     .err = "NO_CONTEXT:ghost-src\n"},
    {.mode = "fork_hint_lower_case", .subcommand = "fork", .exit_code = 1,
     .err = "no_context:ghost-src\n"},
    {.mode = "fork_hint_on_stdout", .subcommand = "fork", .exit_code = 1,
     .out = "NO_CONTEXT:ghost-src\n"},
    {.mode = "fork_hint_in_longer_text", .subcommand = "fork", .exit_code = 1,
     .err = "starting\nerror NO_CONTEXT:ghost-src (nothing stored)\nbye\n"},
    {.mode = "fork_hint_within_invalid_utf8", .subcommand = "fork", .exit_code = 1,
     .err = "\xff\xfe\nNO_CONTEXT:ghost-src\xc0\n"},
    {.mode = "fork_invalid_without_colon", .subcommand = "fork", .exit_code = 1,
     .err = "INVALID_SRC ../etc/passwd\n"},
    {.mode = "fork_invalid_lower_case", .subcommand = "fork", .exit_code = 1,
     .err = "invalid_src:../etc/passwd\n"},
    {.mode = "fork_flood", .subcommand = "fork", .action = Action::flood, .exit_code = 1,
     .err = "NO_CONTEXT:ghost-src\n"},
    {.mode = "fork_slow_close", .subcommand = "fork", .action = Action::slow_close, .exit_code = 1,
     .out = "forking", .err = "NO_CONTEXT:gh", .err_later = "ost-src\n"},

    // pick-spec, no known agent: prompt-new
    {.mode = "zero_exit_1", .subcommand = "pick-spec", .exit_code = 1,
     .out = R"json({"kind":"prompt-new","options":[]})json" "\n", .err = "boom\n"},
    {.mode = "zero_killed", .subcommand = "pick-spec", .action = Action::killed, .err = "dying\n"},
    {.mode = "zero_not_json", .subcommand = "pick-spec", .out = "not json\n"},
    {.mode = "zero_empty_output", .subcommand = "pick-spec"},
    {.mode = "zero_two_documents", .subcommand = "pick-spec",
     .out = R"json({"kind":"prompt-new"})json" "\n" R"json({"kind":"prompt-new"})json" "\n"},
    {.mode = "zero_invalid_utf8_outside_string", .subcommand = "pick-spec",
     .out = R"json({"kind":"prompt-new",)json" "\xff}\n"},
    {.mode = "zero_kind_number", .subcommand = "pick-spec",
     .out = R"json({"kind":1,"options":[]})json" "\n"},
    {.mode = "zero_kind_null", .subcommand = "pick-spec", .out = R"json({"kind":null})json" "\n"},
    {.mode = "zero_options_object", .subcommand = "pick-spec",
     .out = R"json({"kind":"prompt-new","options":{}})json" "\n"},
    {.mode = "zero_options_missing", .subcommand = "pick-spec",
     .out = R"json({"kind":"prompt-new"})json" "\n"},
    {.mode = "zero_four_starters", .subcommand = "pick-spec",
     .out = R"json({"kind":"prompt-new","options":[{"label":"repo-bug-handler"},)json"
            R"json({"label":"a"},{"label":"b"},{"label":"c"}]})json" "\n"},
    {.mode = "zero_first_starter_wrong", .subcommand = "pick-spec",
     .out = R"json({"kind":"prompt-new","options":[{"label":"feature-builder"},)json"
            R"json({"label":"repo-bug-handler"},{"label":"c"}]})json" "\n"},
    {.mode = "zero_padded_with_invalid_utf8_in_string", .subcommand = "pick-spec",
     .out = "\n\n  " R"json({"options":[{"label":"repo-bug-handler"},{"label":"b)json" "\xff"
            R"json("},{"label":7}],"kind":"prompt-new"})json" "  \r\n\n"},

    // pick-spec, one offline agent: auto
    {.mode = "auto_exit_3", .subcommand = "pick-spec", .exit_code = 3,
     .out = R"json({"kind":"auto","id":"dorvik"})json" "\n"},
    {.mode = "auto_killed", .subcommand = "pick-spec", .action = Action::killed},
    {.mode = "auto_not_json", .subcommand = "pick-spec", .out = "not json\n"},
    {.mode = "auto_kind_pick", .subcommand = "pick-spec",
     .out = R"json({"kind":"pick","id":"dorvik"})json" "\n"},
    {.mode = "auto_id_null", .subcommand = "pick-spec",
     .out = R"json({"kind":"auto","id":null})json" "\n"},
    {.mode = "auto_id_missing", .subcommand = "pick-spec",
     .out = R"json({"kind":"auto"})json" "\n"},
    {.mode = "auto_id_capitalised", .subcommand = "pick-spec",
     .out = R"json({"kind":"auto","id":"Dorvik"})json" "\n"},
    {.mode = "auto_document_is_array", .subcommand = "pick-spec",
     .out = R"json([{"kind":"auto","id":"dorvik"}])json" "\n"},
    {.mode = "auto_extra_keys", .subcommand = "pick-spec",
     .out = R"json({"id":"dorvik","options":5,"kind":"auto","x":[1]})json" "\n"},

    // pick-spec, three offline agents: pick, most recently active first
    {.mode = "pick_exit_1", .subcommand = "pick-spec", .exit_code = 1},
    {.mode = "pick_truncated", .subcommand = "pick-spec",
     .out = R"json({"kind":"pick","options":[)json"},
    {.mode = "pick_kind_auto", .subcommand = "pick-spec",
     .out = R"json({"kind":"auto","id":"dorvik"})json" "\n"},
    {.mode = "pick_options_text", .subcommand = "pick-spec",
     .out = R"json({"kind":"pick","options":"dorvik"})json" "\n"},
    {.mode = "pick_two_options", .subcommand = "pick-spec",
     .out = R"json({"kind":"pick","options":[{"label":"dorvik"},{"label":"zovidozi"}]})json" "\n"},
    {.mode = "pick_registry_order", .subcommand = "pick-spec",
     .out = R"json({"kind":"pick","options":[{"label":"ririzidu"},{"label":"dorvik"},)json"
            R"json({"label":"zovidozi"}]})json" "\n"},
    {.mode = "pick_second_wrong", .subcommand = "pick-spec",
     .out = R"json({"kind":"pick","options":[{"label":"dorvik"},{"label":"ririzidu"},)json"
            R"json({"label":"zovidozi"}]})json" "\n"},
    {.mode = "pick_third_wrong", .subcommand = "pick-spec",
     .out = R"json({"kind":"pick","options":[{"label":"dorvik"},{"label":"zovidozi"},)json"
            R"json({"label":"Ririzidu"}]})json" "\n"},
    {.mode = "pick_fork_labels", .subcommand = "pick-spec",
     .out = R"json({"kind":"pick","options":[{"label":"Fork dorvik"},)json"
            R"json({"label":"Fork zovidozi"},{"label":"Fork ririzidu"}]})json" "\n"},
    {.mode = "pick_description_missing", .subcommand = "pick-spec",
     .out = R"json({"kind":"pick","options":[{"label":"dorvik"},{"label":"zovidozi"},)json"
            R"json({"label":"ririzidu"}]})json" "\n"},
    {.mode = "pick_description_number", .subcommand = "pick-spec",
     .out = R"json({"kind":"pick","options":[{"label":"dorvik","description":3},)json"
            R"json({"label":"zovidozi"},{"label":"ririzidu"}]})json" "\n"},
    {.mode = "pick_description_without_ago", .subcommand = "pick-spec",
     .out = R"json({"kind":"pick","options":[{"label":"dorvik",)json"
            R"json("description":"active 3 hours"},)json"
            R"json({"label":"zovidozi"},{"label":"ririzidu"}]})json" "\n"},
    {.mode = "pick_description_upper_case_ago", .subcommand = "pick-spec",
     .out = R"json({"kind":"pick","options":[{"label":"dorvik","description":"3 hours AGO"},)json"
            R"json({"label":"zovidozi"},{"label":"ririzidu"}]})json" "\n"},
    {.mode = "pick_terse", .subcommand = "pick-spec",
     .out = R"json({"options":[{"description":" ago","label":"dorvik"},{"label":"zovidozi"},)json"
            R"json({"label":"ririzidu"}],"kind":"pick"})json"},

    // pick-spec, every known agent online: all-live
    {.mode = "all_live_exit_1", .subcommand = "pick-spec", .exit_code = 1, .err = "busy\n"},
    {.mode = "all_live_single_quotes", .subcommand = "pick-spec", .out = "{'kind':'all-live'}\n"},
    {.mode = "all_live_kind_auto", .subcommand = "pick-spec",
     .out = R"json({"kind":"auto","id":"dorvik"})json" "\n"},
    {.mode = "all_live_options_null", .subcommand = "pick-spec",
     .out = R"json({"kind":"all-live","options":null})json" "\n"},
    {.mode = "all_live_two_options", .subcommand = "pick-spec",
     .out = R"json({"kind":"all-live","options":[{"label":"Fork dorvik"},{"label":"New"}]})json"
            "\n"},
    {.mode = "all_live_bare_label", .subcommand = "pick-spec",
     .out = R"json({"kind":"all-live","options":[{"label":"dorvik",)json"
            R"json("description":"live (1)"}]})json" "\n"},
    {.mode = "all_live_description_missing", .subcommand = "pick-spec",
     .out = R"json({"kind":"all-live","options":[{"label":"Fork dorvik"}]})json" "\n"},
    {.mode = "all_live_description_wrong", .subcommand = "pick-spec",
     .out = R"json({"kind":"all-live","options":[{"label":"Fork dorvik",)json"
            R"json("description":"online (pid 42)"}]})json" "\n"},
    {.mode = "all_live_body_addendum_null", .subcommand = "pick-spec",
     .out = R"json({"kind":"all-live","options":[{"label":"Fork dorvik",)json"
            R"json("description":"live (pid 42)"}],"body_addendum":null})json" "\n"},
    {.mode = "all_live_body_addendum_text", .subcommand = "pick-spec",
     .out = R"json({"body_addendum":"","kind":"all-live","options":[{"label":"Fork dorvik",)json"
            R"json("description":"live (pid 42)"}]})json" "\n"},
    {.mode = "all_live_addendum_on_option", .subcommand = "pick-spec",
     .out = R"json({"kind":"all-live","options":[{"label":"Fork dorvik",)json"
            R"json("description":"live (","body_addendum":null}]})json" "\n"},

    // pick-spec --resolve ../etc/passwd: resolve with an error text
    {.mode = "resolve_exit_2", .subcommand = "pick-spec", .exit_code = 2,
     .out = R"json({"kind":"resolve","error":"bad id"})json" "\n"},
    {.mode = "resolve_not_json", .subcommand = "pick-spec", .out = "resolve: bad id\n"},
    {.mode = "resolve_kind_error", .subcommand = "pick-spec",
     .out = R"json({"kind":"error","error":"bad id"})json" "\n"},
    {.mode = "resolve_error_null", .subcommand = "pick-spec",
     .out = R"json({"kind":"resolve","id":"../etc/passwd","error":null})json" "\n"},
    {.mode = "resolve_error_number", .subcommand = "pick-spec",
     .out = R"json({ "zeta": 1, "kind": "resolve", "alpha": [1, 2], "error": 7 })json" "\n"},
    {.mode = "resolve_error_missing", .subcommand = "pick-spec",
     .out = R"json({"kind":"resolve","id":"../etc/passwd"})json" "\n"},
    {.mode = "resolve_error_empty", .subcommand = "pick-spec",
     .out = R"json({"kind":"resolve","error":"","more":{}})json" "\n"},

    // Two faults at once, so that only the order of a test's checks decides which one it reports.
    {.mode = "list_exit_3_stdout_ok", .subcommand = "list", .exit_code = 3, .out = "ok"},
    {.mode = "psyches_exit_1_without_hint", .subcommand = "list-psyches", .exit_code = 1},
    {.mode = "unknown_exit_0_without_word_or_usage", .subcommand = "foobar",
     .err = "error: no such command\n"},
    {.mode = "unknown_without_word_or_usage", .subcommand = "foobar", .exit_code = 2,
     .err = "error: no such command\n"},
    {.mode = "pulse_exit_0_without_hint", .subcommand = "pulse-wait"},
    {.mode = "download_none_exit_0_without_hint", .subcommand = "psyche-download"},
    {.mode = "download_exists_exit_1_on_stderr", .subcommand = "psyche-download", .exit_code = 1,
     .err = "test context"},
    {.mode = "fork_exit_2_without_hint", .subcommand = "fork", .exit_code = 2,
     .err = "refused\n"},
    {.mode = "zero_four_starters_first_wrong", .subcommand = "pick-spec",
     .out = R"json({"kind":"prompt-new","options":[{"label":"feature-builder"},)json"
            R"json({"label":"a"},{"label":"b"},{"label":"c"}]})json" "\n"},
    {.mode = "all_live_two_options_bare_label", .subcommand = "pick-spec",
     .out = R"json({"kind":"all-live","options":[{"label":"dorvik"},{"label":"New"}]})json" "\n"},
    {.mode = "all_live_bare_label_without_description", .subcommand = "pick-spec",
     .out = R"json({"kind":"all-live","options":[{"label":"dorvik"}]})json" "\n"},
    {.mode = "all_live_description_wrong_with_addendum", .subcommand = "pick-spec",
     .out = R"json({"kind":"all-live","options":[{"label":"Fork dorvik",)json"
            R"json("description":"online (pid 42)"}],"body_addendum":""})json" "\n"},
    {.mode = "resolve_kind_error_error_null", .subcommand = "pick-spec",
     .out = R"json({"kind":"error","error":null})json" "\n"},

    // pick-spec documents nested 5,000 levels deep, where a value is rendered into a message
    {.mode = "zero_deep_kind", .subcommand = "pick-spec", .action = Action::deep,
     .out = R"json({"kind":)json", .err_later = "}\n"},
    {.mode = "resolve_deep_error", .subcommand = "pick-spec", .action = Action::deep,
     .out = R"json({"kind":"resolve","error":)json", .err_later = "}\n"},

    // Every subcommand: note what arrived, then behave as the real tool.
    {.mode = "record", .action = Action::record},

    // Processes that outlive the tool or a tool that never ends.
    {.mode = "hang", .action = Action::hang},
    {.mode = "list_exit_3_others_hang", .subcommand = "list", .exit_code = 3,
     .others = Action::hang},
    {.mode = "leave_child", .action = Action::leave_child},
    {.mode = "escape", .action = Action::escape},
};
// clang-format on

constexpr int tool_failure = 125;

// The argument that makes this program the process a tool leaves holding its output.
constexpr std::string_view hold_output_argument = "--faulty-hold-output";
constexpr std::string_view list_modes_argument = "--faulty-list-modes";

[[noreturn]] void give_up(std::string_view why) {
    std::fprintf(stderr, "faulty_quorl: %.*s\n", static_cast<int>(why.size()), why.data());
    std::exit(tool_failure);
}

void write_all(std::FILE* stream, std::string_view bytes) {
    // An empty view may hold a null pointer, which fwrite must not be given even for no bytes.
    if ((!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size()) ||
        std::fflush(stream) != 0) {
        give_up("cannot write output");
    }
}

// Both streams fill in turns, so a reader that drains one pipe before the other deadlocks here.
void flood_both_streams() {
    constexpr std::size_t total = std::size_t{48} << 20;
    const std::string chunk = std::string(1023, 'x') + "\n";
    std::string block;
    while (block.size() < 64 * 1024) {
        block += chunk;
    }
    for (std::size_t written = 0; written < total; written += block.size()) {
        write_all(stdout, block);
        write_all(stderr, block);
    }
}

void write_64_mib() {
    const std::string block(std::size_t{1} << 20, 'x');
    for (int i = 0; i < 64; ++i) {
        write_all(stdout, block);
    }
}

std::string read_stream(std::istream& in) {
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        give_up("cannot write " + platform::path_to_utf8(path));
    }
}

// One new directory per run under FAULTY_DUMP_DIR; each item of what the tool received is a file
// of its own, holding the exact bytes. An unset variable leaves its file out.
void record_invocation(const std::vector<std::string>& args) {
    const std::optional<std::string> dump_root = platform::get_env("FAULTY_DUMP_DIR");
    if (!dump_root) {
        give_up("FAULTY_DUMP_DIR is not set");
    }
    fs::path dir;
    for (int n = 0;; ++n) {
        dir = fs::path(*dump_root) / ("run" + std::to_string(n));
        std::error_code error;
        if (fs::create_directory(dir, error)) {
            break;
        }
        if (error) {
            give_up("cannot create " + platform::path_to_utf8(dir) + ": " + error.message());
        }
    }
    // Before anything here opens a file: what the tool was given.
    const std::string open = open_files();
    std::string argv_lines;
    for (const std::string& arg : args) {
        argv_lines += arg + "\n";
    }
    write_file(dir / "argv", argv_lines);
    write_file(dir / "open", open);
    // The three variables golden_live sets, and names that merely begin like them (or that they
    // begin like), which must reach the tool untouched.
    for (const char* name : {"HOME", "USERPROFILE", "KESH_HOME", "HOM", "HOMEX", "HOME_",
                             "USERPROFILE2", "KESH_HOME_EXTRA"}) {
        if (const std::optional<std::string> value = platform::get_env(name)) {
            write_file(dir / name, *value);
        }
    }
    write_file(dir / "cwd", platform::path_to_utf8(fs::current_path()));
    write_file(dir / "stdin", read_stream(std::cin));
    if (const std::optional<std::string> home = platform::get_env("HOME")) {
        std::ifstream settings(fs::path(*home) / ".claude" / "settings.json", std::ios::binary);
        if (settings) {
            write_file(dir / "settings", read_stream(settings));
        }
    }
}

// Runs the real tool with the same arguments and hands its output and exit status on.
[[noreturn]] void behave_correctly(const std::vector<std::string>& args) {
    const std::optional<std::string> real = platform::get_env("FAULTY_REAL_QUORL");
    if (!real || real->empty()) {
        give_up("FAULTY_REAL_QUORL is not set");
    }
    platform::ProcessLaunch launch;
    launch.program = *real;
    launch.args = args;
    platform::ProcessResult result;
    try {
        result = platform::run_and_capture(launch);
    } catch (const std::exception& error) {
        give_up(std::string("cannot run the real tool: ") + error.what());
    }
    write_all(stdout, result.out);
    write_all(stderr, result.err);
    if (!result.exit_code) {
        die_without_exit_code();
    }
    std::exit(*result.exit_code);
}

// Notes this run for the test in FAULTY_DUMP_DIR/tool-<id>: "<parent id> <child id>", written
// whole under another name first, so that a reader never sees half a note.
void note_run(int child) {
    const std::optional<std::string> dump_root = platform::get_env("FAULTY_DUMP_DIR");
    if (!dump_root) {
        give_up("FAULTY_DUMP_DIR is not set");
    }
    const std::string name = "tool-" + std::to_string(platform::current_process_id());
    const fs::path part = fs::path(*dump_root) / (name + ".part");
    write_file(part, std::to_string(parent_process_id()) + " " + std::to_string(child) + "\n");
    std::error_code error;
    fs::rename(part, fs::path(*dump_root) / name, error);
    if (error) {
        give_up("cannot note the run: " + error.message());
    }
}

// Starts a copy of this program that holds the tool's output, and notes it.
void leave_process_holding_output(bool escaped) {
    const std::optional<fs::path> self = platform::current_executable();
    if (!self) {
        give_up("cannot tell where this program is");
    }
    const std::string arg(hold_output_argument);
    try {
        note_run(escaped ? start_escaped_holding_output(*self, arg)
                         : start_holding_output(*self, arg));
    } catch (const std::system_error& error) {
        give_up(error.what());
    }
}

[[noreturn]] void act(Action action, const std::vector<std::string>& args, int exit_code) {
    if (action == Action::hang) {
        ignore_console_interrupts();
        leave_process_holding_output(false);
        std::this_thread::sleep_for(30s);
        std::exit(exit_code);
    }
    if (action == Action::leave_child || action == Action::escape) {
        leave_process_holding_output(action == Action::escape);
    }
    behave_correctly(args);
}

[[noreturn]] void misbehave(const Behaviour& behaviour, const std::vector<std::string>& args) {
    switch (behaviour.action) {
        case Action::killed:
            write_all(stderr, behaviour.err);
            die_without_exit_code();
        case Action::segfault:
            write_all(stderr, behaviour.err);
            std::signal(SIGSEGV, SIG_DFL);
            std::raise(SIGSEGV);
            std::abort();
        case Action::flood:
            flood_both_streams();
            break;
        case Action::big_out:
            write_64_mib();
            break;
        case Action::slow_close:
            write_all(stdout, behaviour.out);
            std::fclose(stdout);
            write_all(stderr, behaviour.err);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            write_all(stderr, behaviour.err_later);
            std::exit(behaviour.exit_code);
        case Action::deep:
            write_all(stdout, std::string(behaviour.out) + std::string(5000, '[') +
                                  std::string(5000, ']') + std::string(behaviour.err_later));
            std::exit(behaviour.exit_code);
        case Action::hang:
        case Action::leave_child:
        case Action::escape:
        case Action::correct:
            act(behaviour.action, args, behaviour.exit_code);
        case Action::plain:
        case Action::record:
            break;
    }
    write_all(stdout, behaviour.out);
    write_all(stderr, behaviour.err);
    std::exit(behaviour.exit_code);
}

const Behaviour* find_behaviour(std::string_view mode) {
    for (const Behaviour& behaviour : behaviours) {
        if (behaviour.mode == mode) {
            return &behaviour;
        }
    }
    return nullptr;
}

}  // namespace
}  // namespace golden

int main(int argc, char** argv) {
    using namespace golden;
    platform::occupy_closed_standard_streams();  // on Windows: bytes out, no CR LF
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == hold_output_argument) {
        std::this_thread::sleep_for(30s);
        return 0;
    }
    // Every mode, one a line: for the self-tests that try each of them.
    if (args.size() == 1 && args[0] == list_modes_argument) {
        for (const Behaviour& behaviour : behaviours) {
            std::cout << behaviour.mode << '\n';
        }
        return 0;
    }
    const std::optional<std::string> mode = platform::get_env("FAULTY_MODE");
    if (!mode || mode->empty()) {
        behave_correctly(args);
    }
    const Behaviour* behaviour = find_behaviour(*mode);
    if (behaviour == nullptr) {
        give_up("unknown FAULTY_MODE " + *mode);
    }
    if (behaviour->action == Action::record) {
        record_invocation(args);
        behave_correctly(args);
    }
    const bool targeted = behaviour->subcommand.empty() || (args.size() >= 2 && args[0] == "live" &&
                                                            args[1] == behaviour->subcommand);
    if (!targeted) {
        act(behaviour->others, args, 0);
    }
    misbehave(*behaviour, args);
}
