// The command line: `quorl live <COMMAND> ...` parsed with CLI11 and dispatched to a subcommand.
// Usage errors exit 2, refusals 1; the wording of every usage error is this file's own.
#include <fmt/format.h>
#include <fmt/ostream.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <string_view>

#include "context.hpp"
#include "fork.hpp"
#include "list.hpp"
#include "pick_spec.hpp"
#include "psyche.hpp"
#include "pulse.hpp"
#include "tool_error.hpp"

namespace quorl {
namespace {

// Checks the leading words of the command line by hand, then lets CLI11 parse the rest and calls
// the one subcommand that was chosen. run() answers help and unknown names itself, so run_live()
// starts only with a name found in live_commands. Bad usage is reported on the error stream with
// status 2, while an exception from a subcommand reaches the handlers in run() and gives status 1.
constexpr int usage_error = 2;

constexpr std::string_view top_usage =
    "Usage: quorl <COMMAND>\n"
    "\n"
    "Commands:\n"
    "  live  Manage the live agents of this repository\n"
    "\n"
    "Options:\n"
    "  -h, --help  Print help\n";

constexpr std::string_view live_usage =
    "Usage: quorl live <COMMAND>\n"
    "\n"
    "Commands:\n"
    "  list [--all]                List online agents (--all: offline ones too)\n"
    "  list-psyches                List tracked agents that have stored context\n"
    "  psyche-download <ID>        Print an agent's stored context\n"
    "  clear-psyche <ID>           Remove an agent's stored context\n"
    "  pulse-wait <SECONDS>        Wait up to SECONDS (at least 60) for the next pulse\n"
    "  fork <SRC> <NEW>            Start agent NEW from the stored context of SRC\n"
    "  pick-spec [--resolve <ID>]  Print the agent picker document as JSON\n"
    "\n"
    "Options:\n"
    "  -h, --help  Print help\n";

// Keep these names in step with the add_subcommand calls in run_live(): a subcommand missing here
// is rejected before CLI11 sees it.
constexpr std::array<std::string_view, 7> live_commands = {
    "list", "list-psyches", "psyche-download", "clear-psyche", "pulse-wait", "fork", "pick-spec"};

bool is_help(std::string_view arg) {
    return arg == "-h" || arg == "--help";
}

int usage_failure(const Context& context, std::string_view message, std::string_view usage) {
    fmt::print(*context.err, "error: {}\n\n{}", message, usage);
    return usage_error;
}

int unrecognized(const Context& context, std::string_view word, std::string_view usage) {
    return usage_failure(context, fmt::format("unrecognized subcommand '{}'", word), usage);
}

// Everything after "live", with the subcommand already known to exist.
int run_live(const Context& context) {
    CLI::App app{"Manage the live agents of this repository", "quorl live"};
    // Called without a name, this removes CLI11's built-in help option. It comes before the
    // add_subcommand calls because subcommands inherit the help option of their parent.
    app.set_help_flag();
    // Exactly one subcommand must be given, which the final return of this function relies on.
    app.require_subcommand(1);

    bool all = false;
    auto* list = app.add_subcommand("list");
    list->add_flag("--all", all);
    auto* list_psyches = app.add_subcommand("list-psyches");
    std::string id;
    auto* download = app.add_subcommand("psyche-download");
    download->add_option("id", id)->required();
    auto* clear = app.add_subcommand("clear-psyche");
    clear->add_option("id", id)->required();
    // The unsigned type makes CLI11 reject text that is not a number. No minimum is applied here;
    // the parsed value goes to run_pulse_wait as it is.
    std::uint32_t seconds = 0;
    auto* pulse = app.add_subcommand("pulse-wait");
    pulse->add_option("seconds", seconds)->required();
    std::string src;
    std::string new_id;
    auto* fork = app.add_subcommand("fork");
    fork->add_option("src", src)->required();
    fork->add_option("new", new_id)->required();
    std::string resolve_id;
    auto* pick_spec = app.add_subcommand("pick-spec");
    auto* resolve = pick_spec->add_option("--resolve", resolve_id);

    // CLI11 takes a vector in reverse order.
    std::vector<std::string> args(context.args.rbegin(), context.args.rend() - 1);
    try {
        // For {"live", "fork", "a", "b"} the vector is {"b", "a", "fork"}: the reverse range stops
        // one short of its end, which drops "live".
        app.parse(args);
    } catch (const CLI::ParseError& e) {
        return usage_failure(context, e.what(), live_usage);
    }

    // An App converts to true when it was parsed. The calls stand outside the try block above, so
    // a failing subcommand is not reported as a usage error.
    if (*list) {
        return run_list(context, all);
    }
    if (*list_psyches) {
        return run_list_psyches(context);
    }
    if (*download) {
        return run_psyche_download(context, id);
    }
    if (*clear) {
        return run_clear_psyche(context, id);
    }
    if (*pulse) {
        return run_pulse_wait(context, seconds);
    }
    if (*fork) {
        return run_fork(context, src, new_id);
    }
    // Only pick-spec is left at this point. The option's count, not an empty resolve_id, tells
    // whether --resolve was given, so an explicitly empty value is still passed on.
    return run_pick_spec(context, resolve->count() > 0 ? std::optional{resolve_id} : std::nullopt);
}

}  // namespace

int run(const Context& context) {
    const auto& args = context.args;
    if (args.empty()) {
        // The same text goes to the error stream with status 2 here, but to the output stream with
        // status 0 when help was asked for.
        fmt::print(*context.err, "{}", top_usage);
        return usage_error;
    }
    if (is_help(args[0])) {
        fmt::print(*context.out, "{}", top_usage);
        return 0;
    }
    if (args[0] != "live") {
        if (args[0].starts_with("-")) {
            return usage_failure(context, fmt::format("unexpected argument '{}'", args[0]),
                                 top_usage);
        }
        return unrecognized(context, args[0], top_usage);
    }
    // Must precede the uses of args[1] below, which need a second argument.
    if (args.size() == 1) {
        fmt::print(*context.err, "{}", live_usage);
        return usage_error;
    }
    if (is_help(args[1])) {
        fmt::print(*context.out, "{}", live_usage);
        return 0;
    }
    // An unknown word that starts with a dash is reported as an argument, any other as a
    // subcommand.
    if (std::find(live_commands.begin(), live_commands.end(), args[1]) == live_commands.end()) {
        if (args[1].starts_with("-")) {
            return usage_failure(context, fmt::format("unexpected argument '{}'", args[1]),
                                 live_usage);
        }
        return unrecognized(context, args[1], live_usage);
    }
    try {
        return run_live(context);
    } catch (const ToolError& e) {
        fmt::print(*context.err, "error: {}\n", e.what());
        return 1;
    } catch (const std::exception& e) {
        fmt::print(*context.err, "error: {}\n", e.what());
        return 1;
    }
}

}  // namespace quorl
