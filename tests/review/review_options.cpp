// One action at most: a script that says both --accept and --reject has a fault worth stopping on.
#include "review_options.hpp"

#include <fmt/format.h>

#include <optional>
#include <string_view>

namespace golden {

// Turns golden_review's arguments into options or an error sentence, and holds the help text. The
// parser walks the arguments once, left to right, skipping the first; words without a leading dash
// become filters and known options fill the result. The first fault ends the walk and is returned,
// so later arguments are not looked at. A request for help ends it too, and wins over whatever
// follows it.
std::variant<ReviewOptions, std::string> parse_review_options(
    const std::vector<std::string>& args) {
    ReviewOptions options;
    // Needed beside `options.action`, whose default `interactive` differs from the four actions
    // and would make the first one given look like a conflict.
    bool action_given = false;
    bool only_filters = false;
    const auto set_action = [&](ReviewAction action,
                                std::string_view arg) -> std::optional<std::string> {
        // Repeating an action is accepted: `--accept --accept` passes, while `--accept --reject`
        // stops with a sentence naming `--reject`.
        if (action_given && options.action != action) {
            return fmt::format("{} cannot be combined with another action", arg);
        }
        action_given = true;
        options.action = action;
        return std::nullopt;
    };
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::optional<std::string> error;
        // Tested before the options, so that after `--` even `--list` is taken as a filter. A lone
        // `-` is a filter as well.
        if (only_filters || !arg.starts_with("-") || arg == "-") {
            options.filters.push_back(arg);
        } else if (arg == "--") {
            only_filters = true;
        } else if (arg == "--accept") {
            error = set_action(ReviewAction::accept, arg);
        } else if (arg == "--reject") {
            error = set_action(ReviewAction::reject, arg);
        } else if (arg == "--list") {
            error = set_action(ReviewAction::list, arg);
        } else if (arg == "--prune") {
            error = set_action(ReviewAction::prune, arg);
        } else if (arg == "-h" || arg == "--help") {
            // Set without `set_action`, so help after `--accept` is no conflict.
            options.action = ReviewAction::help;
            return options;
        } else if (arg == "--color" || arg.starts_with("--color=")) {
            std::string value;
            if (arg == "--color") {
                if (i + 1 == args.size()) {
                    return std::string("--color needs a value: auto, always or never");
                }
                // Steps over the value, which the loop would otherwise read as a filter.
                value = args[++i];
            } else {
                // `--color=` has 8 characters, so `--color=never` leaves `never`.
                value = arg.substr(8);
            }
            // A later `--color` replaces an earlier one.
            if (value == "auto") {
                options.color = ReviewColor::auto_;
            } else if (value == "always") {
                options.color = ReviewColor::always;
            } else if (value == "never") {
                options.color = ReviewColor::never;
            } else {
                return fmt::format("--color is `{}`, should be auto, always or never", value);
            }
        } else {
            return fmt::format("unknown option `{}` (see --help)", arg);
        }
        if (error) {
            return *error;
        }
    }
    return options;
}

// The text is written by hand and nothing ties it to the parser: an option added or renamed there
// has to be changed here too.
std::string review_help() {
    return R"(Usage: golden_review [OPTIONS] [FILTER]...

Reviews the pending golden files that `GOLDEN_UPDATE=pending golden_live` wrote: for
each one the golden file, the test that wrote it and a diff from the golden file to
the pending one, then accept, reject, skip or quit (a, r, s, q).

Each FILTER is a golden or pending file (a path or a file name), or a part of a test
name; without one every pending file is reviewed.

Options:
      --accept        accept every pending file selected, without asking
      --reject        reject every pending file selected, without asking
      --list          list the pending files, the stale ones and the golden files that
                      no test reads, and change nothing
      --prune         remove the stale pending files and the golden files that no test
                      reads, after listing them
      --color WHEN    colour the diff: auto (on a terminal), always or never
  -h, --help          print this help

Exit status, for the pending files selected: 0 when none is left, 1 when some are left,
2 on an error (an accept refused, a pending file that cannot be read, a bad option).
)";
}

}  // namespace golden
