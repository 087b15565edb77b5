// Scans the arguments against the option table, then derives the run options step by step; the
// first failing step decides the one error the user sees.
#include "cli/command_line.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "cli/help.hpp"
#include "cli/option_table.hpp"
#include "core/fatal_error.hpp"
#include "core/number.hpp"
#include "platform/path_text.hpp"
#include "runner/text.hpp"

namespace runner {

namespace {

// What the scan found: the values of each option (an empty text per flag occurrence) and the
// filter words.
struct Occurrences {
    // Indexed by the numeric value of OptionId, so each id must lie below kOptionCount. Values of
    // one option keep the order in which the arguments gave them.
    std::array<std::vector<std::string>, kOptionCount> values;
    std::vector<std::string> filters;

    void add(OptionId id, std::string value) {
        values[static_cast<std::size_t>(id)].push_back(std::move(value));
    }
    // An occurrence counts even when its value is empty: `--logfile=` stores one empty text, so
    // the option is given.
    bool given(OptionId id) const { return !values[static_cast<std::size_t>(id)].empty(); }
    const std::vector<std::string>& all(OptionId id) const {
        return values[static_cast<std::size_t>(id)];
    }
    // The first value. The vector must not be empty, so callers ask given() first.
    const std::string& value(OptionId id) const { return all(id).front(); }
};

// Names must match exactly; an abbreviation is not found. Rows without a long name are skipped, so
// that an argument such as `--=x`, whose name part is empty, is unrecognized instead of matching
// one of them.
const OptionRow* find_long(std::string_view name) {
    for (const OptionRow& opt : option_table()) {
        if (!opt.long_name.empty() && opt.long_name == name) {
            return &opt;
        }
    }
    return nullptr;
}

// `letter` is a whole character and may span several bytes. Anything but a single byte is turned
// away first, so the lead byte of a longer character is never compared with the table. A row whose
// letter is '\0' has no short form.
const OptionRow* find_letter(std::string_view letter) {
    if (letter.size() != 1) {
        return nullptr;
    }
    for (const OptionRow& opt : option_table()) {
        if (opt.letter != '\0' && opt.letter == letter.front()) {
            return &opt;
        }
    }
    return nullptr;
}

// Length of the character starting at `pos`, so that an unknown letter outside ASCII is named
// whole; a byte that starts no valid sequence counts as one character.
std::size_t char_length(std::string_view text, std::size_t pos) {
    const Utf8Char c = decode_utf8(text, pos);
    return c.valid ? c.length : 1;
}

std::string unrecognized(std::string_view name) {
    return fmt::format("Unrecognized option: '{}'", name);
}

std::string missing_argument(std::string_view name) {
    return fmt::format("Argument to option '{}' missing", name);
}

// Scans the arguments after the program name; returns the first error.
std::optional<std::string> scan(std::span<const std::string> rest, Occurrences& found) {
    // The index is also advanced inside the loop when an option takes the following argument as
    // its value, so that argument is not scanned again as an option or a filter.
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const std::string_view arg = rest[i];
        if (arg == "--") {
            // Everything after `--` is a filter, even a text that starts with a dash. The + 1
            // leaves out the `--` itself.
            found.filters.insert(found.filters.end(),
                                 rest.begin() + static_cast<std::ptrdiff_t>(i) + 1, rest.end());
            break;
        }
        // An empty argument and a lone `-` are filters too. From here on arg[1] exists.
        if (arg.size() < 2 || arg.front() != '-') {
            found.filters.emplace_back(arg);
            continue;
        }
        if (arg[1] == '-') {
            const std::string_view body = arg.substr(2);
            // Only the first `=` separates name and value: `--skip=a=b` gives the name `skip` and
            // the value `a=b`. Without one, `equals` is npos and substr takes the whole body as
            // the name.
            const std::size_t equals = body.find('=');
            const std::string_view name = body.substr(0, equals);
            const OptionRow* opt = find_long(name);
            if (opt == nullptr) {
                return unrecognized(name);
            }
            if (!opt->takes_value()) {
                // The test is for the sign, not for a text after it, so a flag written with a bare
                // trailing `=` is refused as well.
                if (equals != std::string_view::npos) {
                    return fmt::format("Option '{}' does not take an argument", name);
                }
                found.add(opt->id, {});
            } else if (equals != std::string_view::npos) {
                found.add(opt->id, std::string(body.substr(equals + 1)));
            } else if (i + 1 < rest.size()) {
                // The next argument is taken as it stands, even if it begins with a dash: in
                // `--skip -- x` the value is `--`, which then no longer ends the options, and `x`
                // is a filter.
                found.add(opt->id, rest[++i]);
            } else {
                return missing_argument(name);
            }
            continue;
        }
        // Short options may be run together. If `a` is a flag and `b` takes a value, `-abc`
        // records `a`, then `b` with the value `c`. The loop goes on only after flags, because a
        // letter that takes a value uses up the rest of the argument.
        std::size_t pos = 1;
        while (pos < arg.size()) {
            const std::string_view letter = arg.substr(pos, char_length(arg, pos));
            const OptionRow* opt = find_letter(letter);
            if (opt == nullptr) {
                return unrecognized(letter);
            }
            // Moved past the letter before its value is looked for, so `pos` now marks the start
            // of an attached value. An `=` there is not a separator but part of the value: `-b=5`
            // gives `=5`.
            pos += letter.size();
            if (!opt->takes_value()) {
                found.add(opt->id, {});
                continue;
            }
            if (pos < arg.size()) {
                found.add(opt->id, std::string(arg.substr(pos)));
            } else if (i + 1 < rest.size()) {
                found.add(opt->id, rest[++i]);
            } else {
                return missing_argument(letter);
            }
            break;
        }
    }
    return std::nullopt;
}

// Flags count as well: one given twice is an error unless its row is marked repeatable. With
// several duplicates the one named is the first in table order, not the first on the command line.
std::optional<std::string> find_duplicate(const Occurrences& found) {
    for (const OptionRow& opt : option_table()) {
        if (opt.kind != ArgKind::repeatable && found.all(opt.id).size() > 1) {
            return fmt::format("Option '{}' given more than once", opt.display_name());
        }
    }
    return std::nullopt;
}

std::string refusal(const OptionRow& opt) {
    return fmt::format(
        "The \"{}\" {} is only accepted on the nightly compiler with -Z unstable-options",
        opt.long_name, opt.kind == ArgKind::flag ? "flag" : "option");
}

// The count is signed: 2^63 would come out negative, and is held at 2^63 - 1 instead.
std::chrono::milliseconds to_millis(std::uint64_t value) {
    // Saturate rather than wrap to a negative duration for absurdly large limits.
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return std::chrono::milliseconds(static_cast<std::int64_t>(value < max ? value : max));
}

// Reports a bad part by throwing FatalError, unlike the command-line checks, which return an error
// result. The message quotes only the part that failed, not the whole variable.
std::uint64_t duration_part(const std::string& name, std::string_view part) {
    const NumberResult number = parse_number(part);
    if (!number.ok()) {
        throw FatalError(fmt::format(
            "Duration value in variable {} is expected to be a number, but got {}", name, part));
    }
    return number.value();
}

// Reads "warn,critical" in milliseconds: "100,200" warns from 100 and is critical from 200. An
// unset variable leaves `threshold` as the caller passed it. The assignment comes last, after both
// parts are parsed and compared, so a throw never leaves it half changed. Equal numbers are
// accepted.
void read_threshold(const EnvLookup& env, const std::string& name, TimeThreshold& threshold) {
    const std::optional<std::string> value = read_text(env, name);
    if (!value) {
        return;
    }
    const std::size_t comma = value->find(',');
    if (comma == std::string::npos) {
        throw FatalError(fmt::format(
            "Duration variable {} expected to have 2 numbers separated by comma, but got {}", name,
            *value));
    }
    const std::string_view text = *value;
    const std::uint64_t warn = duration_part(name, text.substr(0, comma));
    const std::uint64_t critical = duration_part(name, text.substr(comma + 1));
    if (warn > critical) {
        throw FatalError("Test execution warn time should be less or equal to the critical time");
    }
    threshold = TimeThreshold{to_millis(warn), to_millis(critical)};
}

ParseResult error(std::string message) {
    ParseResult result;
    result.kind = ParseResult::Kind::error;
    result.text = std::move(message);
    return result;
}

// Derives the run options from a complete scan, in the fixed order of checks.
ParseResult derive(const Occurrences& found, const EnvLookup& env, const EnvNames& names) {
    using enum OptionId;
    ParseResult result;
    RunOptions& options = result.options;

    // Stays false unless the unstable option is given, the environment permits it and its value is
    // the expected one. Besides the refusals below, it decides whether the shuffle variables are
    // read at all.
    bool permitted = false;
    if (found.given(unstable)) {
        // Only the presence of the variable matters, not its text. It is checked before the
        // option's value, so without permission a wrong value gets the permission error.
        const std::optional<std::string> permission = read_text(env, names.unstable);
        if (!permission) {
            return error("the option `Z` is only accepted on the nightly compiler");
        }
        if (found.value(unstable) != "unstable-options") {
            return error("Unrecognized option to `Z`");
        }
        permitted = true;
    }

    // The table marks the unstable options; the first one given, in table order, is refused.
    for (const OptionRow& opt : option_table()) {
        if (opt.unstable && !permitted && found.given(opt.id)) {
            return error(refusal(opt));
        }
    }
    options.force_in_process = found.given(force_run_in_process);
    options.exclude_expected_failures = found.given(exclude_should_panic);
    options.fail_fast = found.given(fail_fast);

    // Either option turns time limits on, but only ensure_time makes an excess a failure. The
    // variables are read only in this branch, so a malformed one does not disturb a run without
    // these options.
    if (found.given(report_time) || found.given(ensure_time)) {
        TimeLimits limits;
        read_threshold(env, names.time_unit, limits.unit);
        read_threshold(env, names.time_integration, limits.integration);
        read_threshold(env, names.time_doc, limits.doc_example);
        limits.fail_on_excess = found.given(ensure_time);
        options.time_limits = limits;
    }

    // The flag wins over the variable, and a variable text of "0" means off.
    if (found.given(shuffle)) {
        options.shuffle = true;
    } else if (permitted) {
        const std::optional<std::string> value = read_text(env, names.shuffle);
        options.shuffle = value && *value != "0";
    }

    // A seed does not turn shuffling on by itself; options.shuffle is settled above. A bad seed on
    // the command line gives an error result, while one from the environment throws.
    if (found.given(shuffle_seed)) {
        const NumberResult seed = parse_number(found.value(shuffle_seed));
        if (!seed.ok()) {
            return error(fmt::format("argument for --shuffle-seed must be a number (error: {})",
                                     seed.reason()));
        }
        options.shuffle_seed = seed.value();
    } else if (permitted) {
        if (const std::optional<std::string> value = read_text(env, names.shuffle_seed)) {
            const NumberResult seed = parse_number(*value);
            if (!seed.ok()) {
                throw FatalError(
                    fmt::format("{} is `{}`, should be a number.", names.shuffle_seed, *value));
            }
            options.shuffle_seed = seed.value();
        }
    }

    // If both are given, this choice has no effect, since the pair is refused further down. That
    // refusal comes after the --logfile check, so a bad log path is reported first.
    if (found.given(include_ignored)) {
        options.ignored_mode = IgnoredMode::include;
    } else if (found.given(ignored)) {
        options.ignored_mode = IgnoredMode::only;
    }
    const bool quiet_given = found.given(quiet);
    options.exact = found.given(exact);
    options.list = found.given(list);
    options.skip = found.all(skip);
    options.run_benchmarks = found.given(bench);
    // Neither option runs tests only, `bench` alone runs benchmarks only, and `bench` with `test`
    // runs both.
    options.run_tests = !found.given(bench) || found.given(test);

    if (found.given(logfile)) {
        try {
            options.log_path = platform::path_from_utf8(found.value(logfile));
        } catch (const std::system_error&) {
            return error("the value of --logfile is not valid Unicode");
        }
    }

    if (found.given(include_ignored) && found.given(ignored)) {
        return error("the options --include-ignored and --ignored are mutually exclusive");
    }

    options.filters = found.filters;

    // The two spellings are separate options, so giving both is not a duplicate. Unlike the
    // shuffle variable, this one is read without the unstable permission.
    if (found.given(no_capture) || found.given(nocapture)) {
        options.no_capture = true;
    } else {
        const std::optional<std::string> value = read_text(env, names.nocapture);
        options.no_capture = value && *value != "0";
    }

    // Without the option, options.threads stays empty, which tells resolve_thread_count to look
    // further.
    if (found.given(test_threads)) {
        const NumberResult count = parse_number(found.value(test_threads));
        if (!count.ok()) {
            return error(fmt::format("argument for --test-threads must be a number > 0 (error: {})",
                                     count.reason()));
        }
        if (count.value() == 0) {
            return error("argument for --test-threads must not be 0");
        }
        options.threads = static_cast<std::size_t>(count.value());
    }

    if (found.given(color)) {
        const std::string& value = found.value(color);
        if (value == "auto") {
            options.color = ColorChoice::auto_;
        } else if (value == "always") {
            options.color = ColorChoice::always;
        } else if (value == "never") {
            options.color = ColorChoice::never;
        } else {
            return error(
                fmt::format("argument for --color must be auto, always, or never (was {})", value));
        }
    }

    if (found.given(format)) {
        const std::string& value = found.value(format);
        if (value == "pretty") {
            options.format = Format::pretty;
        } else if (value == "terse") {
            options.format = Format::terse;
        } else if (value == "json" || value == "junit") {
            // The table can refuse only whole options, so these two values need a check of their
            // own.
            if (!permitted) {
                return error(fmt::format(
                    "The \"{}\" format is only accepted on the nightly compiler with -Z "
                    "unstable-options",
                    value));
            }
            options.format = value == "json" ? Format::json : Format::junit;
        } else {
            return error(fmt::format(
                "argument for --format must be pretty, terse, json or junit (was {})", value));
        }
    } else {
        // Quiet matters only when no format is given: with `--format pretty` as well, the result
        // is pretty.
        options.format = quiet_given ? Format::terse : Format::pretty;
    }

    options.show_output = found.given(show_output);
    result.logfile_warning = options.log_path.has_value();
    return result;
}

}  // namespace

// The order fixes which message wins. Scan errors and duplicates come before help, so `--help`
// beside an unknown option reports the error. Help comes before derive, so it is shown even when
// another option would be refused there.
ParseResult parse_command_line(std::span<const std::string> args, const EnvLookup& env,
                               const EnvNames& names) {
    // With no arguments at all there is no front() to read, so a placeholder stands in for the
    // program name in the help text.
    const std::string_view program = args.empty() ? std::string_view("...") : args.front();
    const std::span<const std::string> rest = args.empty() ? args : args.subspan(1);

    Occurrences found;
    if (std::optional<std::string> failure = scan(rest, found)) {
        return error(std::move(*failure));
    }
    if (std::optional<std::string> failure = find_duplicate(found)) {
        return error(std::move(*failure));
    }
    if (found.given(OptionId::help)) {
        ParseResult result;
        result.kind = ParseResult::Kind::help;
        result.text = help_text(program, names);
        return result;
    }
    return derive(found, env, names);
}

// The option wins, then the variable, then the processor count. A value from the command line was
// already checked against 0 in derive; the variable is checked here, and a bad one throws.
std::size_t resolve_thread_count(const RunOptions& options, const EnvLookup& env,
                                 const EnvNames& names, unsigned logical_processors) {
    if (options.threads) {
        return *options.threads;
    }
    if (const std::optional<std::string> value = read_text(env, names.test_threads)) {
        const NumberResult count = parse_number(*value);
        if (!count.ok() || count.value() == 0) {
            throw FatalError(fmt::format("{} is `{}`, should be a positive integer.",
                                         names.test_threads, *value));
        }
        return static_cast<std::size_t>(count.value());
    }
    // A processor count of 0 becomes one thread, so the result is at least 1.
    return logical_processors > 0 ? logical_processors : 1;
}

}  // namespace runner
