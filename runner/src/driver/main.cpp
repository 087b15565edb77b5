// runner::main: arguments in, exit status out. Every error the run can meet ends here as one
// line on standard error (or a failure report of the thread "main") and status 101.
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "cli/command_line.hpp"
#include "cli/registry_order.hpp"
#include "cli/selection.hpp"
#include "cli/sharding.hpp"
#include "cli/test_engine.hpp"
#include "core/fatal_error.hpp"
#include "core/number.hpp"
#include "core/output_path.hpp"
#include "driver/capture.hpp"
#include "driver/driver.hpp"
#include "driver/early_end.hpp"
#include "driver/exit_status.hpp"
#include "driver/failure_report.hpp"
#include "driver/interruption.hpp"
#include "driver/test_execution.hpp"
#include "platform/arguments.hpp"
#include "platform/console_output.hpp"
#include "platform/environment.hpp"
#include "platform/signals.hpp"
#include "platform/stdio_divert.hpp"
#include "platform/stdout_separation.hpp"
#include "platform/thread.hpp"
#include "platform/throw_site.hpp"
#include "report/fan_out_formatter.hpp"
#include "report/formatter_factory.hpp"
#include "report/junit_file_report.hpp"
#include "report/listing.hpp"
#include "report/run_log.hpp"
#include "runner/assert.hpp"
#include "runner/main.hpp"
#include "runner/print.hpp"
#include "term/output_sink_choice.hpp"
#include "term/plain_sink.hpp"
#include "term/terminfo_params.hpp"

namespace runner {
namespace {

// Below this a worker's stack overflows before a test gets going.
constexpr std::uint64_t kMinimumStackSize = 128 * 1024;

std::size_t longest_benchmark_name(Registry registry) {
    std::size_t width = 0;
    for (const TestEntry& entry : registry) {
        if (entry.is_benchmark()) {
            width = std::max(width, entry.name.size());
        }
    }
    return width;
}

std::string runner_location(const SourceLocation& location) {
    std::string_view file = location.file_name();
    if (const auto at = file.rfind("runner/"); at != std::string_view::npos) {
        file.remove_prefix(at);
    }
    return fmt::format("{}:{}:{}", file, location.line(), location.column());
}

// What a listing and a run both write through: the optional run log and the formatter over the
// chosen sink.
struct Reporting {
    std::optional<RunLog> log;
    std::unique_ptr<OutputSink> sink;
    std::unique_ptr<Formatter> formatter;

    Reporting(const RunOptions& options, const EnvLookup& env, FormatterSettings settings,
              std::FILE* out, std::string log_subject = {}) {
        if (options.log_path) {
            log.emplace(*options.log_path, log_subject.empty()
                                               ? "--logfile " + options.log_path->string()
                                               : std::move(log_subject));
        }
        sink = make_output_sink(env, settings.use_color, out);
        formatter = make_formatter(*sink, settings);
    }
    RunLog* run_log() { return log ? &*log : nullptr; }
    // The run's JUnit document goes to `path` as well as the console report.
    void also_write_junit(const std::filesystem::path& path, const FormatterSettings& settings,
                          const std::string& suite_name) {
        formatter = std::make_unique<FanOutFormatter>(
            std::move(formatter), make_junit_file_report(path, settings, suite_name));
    }
};

int list(const Program& program, const RunOptions& options, const EnvLookup& env) {
    // Nothing to clean up: a stop request ends the listing by its signal, without a thread.
    platform::release_stop_requests();
    FormatterSettings settings;
    settings.format = options.format == Format::junit ? Format::pretty : options.format;
    settings.name_width = longest_benchmark_name(program.registry);
    Reporting reporting(options, env, settings, platform::console_stdout());
    list_tests(select_tests(program.registry, options), *reporting.formatter, reporting.run_log());
    flush_stream(platform::console_stdout());
    return 0;
}

// A wrong value of one of the program's own settings: a mistake in the user's environment, not a
// fault of the runner, so it reads as one "error: " line.
class SettingError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The settings a run needs and the parser does not read, checked before anything is reported.
void check_run_settings(const Program& program, const EnvLookup& env, const EnvNames& names) {
    if (const std::optional<std::string> stack = env(names.min_stack)) {
        const NumberResult number = parse_number(*stack);
        if (number.ok() && number.value() < kMinimumStackSize) {
            throw FatalError(
                fmt::format("{} is `{}`, should be at least {} bytes for a test to run.",
                            names.min_stack, *stack, kMinimumStackSize));
        }
    }
    if (const std::optional<std::string> value = env(names.fail_if_no_tests)) {
        if (*value != "0" && *value != "1") {
            throw SettingError(
                fmt::format("{} is `{}`, should be 0 or 1.", names.fail_if_no_tests, *value));
        }
    }
    for (const NumberSetting& setting : program.number_settings) {
        const std::optional<std::string> value = env(setting.name);
        if (!value) {
            continue;
        }
        const NumberResult number = parse_number(*value);
        if (!number.ok() || number.value() < setting.minimum) {
            throw SettingError(fmt::format(
                "{} is `{}`, should be a number{}.", setting.name, *value,
                setting.minimum > 0 ? fmt::format(" of at least {}", setting.minimum) : ""));
        }
    }
    if (const std::optional<std::string> value = env(names.output_limit);
        value && !value->empty() && !parse_number(*value).ok()) {
        throw SettingError(fmt::format("{} is `{}`, should be a number of bytes (0: no bound).",
                                       names.output_limit, *value));
    }
    if (program.check_settings) {
        if (std::optional<std::string> error = program.check_settings()) {
            throw SettingError(*error);
        }
    }
}

int report_error(std::string_view line) {
    eprint(fmt::format("error: {}\n", line));
    return kFailureStatus;
}

int run(const Program& program, const RunOptions& parsed, const EnvLookup& env,
        const EnvNames& names, const std::string& program_name, bool& began) {
    // Only a run has child processes and temporary paths to clean up after a stop request and
    // starts the thread that waits for one; it takes over any request held since the start.
    install_interruption_handling();
    // Test threads' output is routed to their captures; a listing, the help and an error are
    // written by the main thread alone and never need it.
    install_stream_capture();
    check_run_settings(program, env, names);
    began = true;
    // The launcher's sharding and report variables matter to runs only, as the thread count.
    RunOptions options = parsed;
    options.output_limit = kDefaultOutputLimit;
    if (const std::optional<std::string> value = env(names.output_limit);
        value && !value->empty()) {
        options.output_limit = static_cast<std::size_t>(parse_number(*value).value());
    }
    options.output_limit_variable = names.output_limit;
    set_output_limit(options.output_limit);
    options.shard = read_shard(env);
    options.engine_filters = read_engine_filters(env);
    if (const auto status_file = path_variable(env, kShardStatusFileVariable)) {
        create_marker_file(
            OutputPath(*status_file, variable_subject(kShardStatusFileVariable, *status_file)));
    }
    // Left in place by every ending but a normal one, so that the engine can tell them apart.
    std::optional<OutputPath> premature_exit;
    if (const auto file = path_variable(env, kPrematureExitFileVariable)) {
        premature_exit.emplace(*file, variable_subject(kPrematureExitFileVariable, *file));
        create_marker_file(*premature_exit);
    }
    // The engine keeps what lands in its outputs directory; the run log goes there unless the
    // command line names one.
    std::string log_subject;
    if (!options.log_path) {
        if (const auto dir = path_variable(env, kUndeclaredOutputsDirVariable)) {
            options.log_path = *dir / (program_name + ".log");
            log_subject = variable_subject(kUndeclaredOutputsDirVariable, *dir);
        }
    }
    DriverSettings driver;
    driver.threads = resolve_thread_count(options, env, names, platform::logical_processors());
    driver.stack_size_setting = [&] { return env(names.min_stack); };
    FormatterSettings settings;
    settings.format = options.format;
    const bool terminal = platform::stdout_is_terminal();
    settings.use_color = decide_use_color(options.color, options.no_capture, terminal);
    settings.flush_each_piece = terminal;
    settings.several_workers = driver.threads > 1;
    settings.name_width = longest_benchmark_name(program.registry);
    settings.show_output = options.show_output;
    settings.time_limits = options.time_limits;
    // A machine-readable document writes through a descriptor of its own: what other threads
    // and child processes write to standard output meanwhile is kept apart and shown after it.
    std::unique_ptr<platform::StdoutSeparation> separation;
    if (options.format == Format::json || options.format == Format::junit) {
        separation = platform::StdoutSeparation::start();
    }
    std::FILE* const report_out =
        separation ? separation->report_stream() : platform::console_stdout();
    Reporting reporting(options, env, settings, report_out, std::move(log_subject));
    if (const std::optional<std::filesystem::path> xml_file = xml_output_file(env)) {
        reporting.also_write_junit(*xml_file, settings, program_name);
    }
    const RunResult result =
        run_tests(program.registry, options, *reporting.formatter, reporting.run_log(), driver);
    if (result.interrupted_by != 0) {
        // The process ends by the signal, past every destructor: the reports were completed
        // (the JUnit file committed), and what is left of them goes first.
        reporting.formatter.reset();
        end_interrupted_run(result.interrupted_by);
    }
    flush_stream(report_out);
    if (separation) {
        const std::string stray = separation->finish();
        if (!stray.empty()) {
            platform::write_to_standard_error(fmt::format(
                "warning: written to standard output during the run, outside any test's "
                "output:\n{}{}",
                stray, stray.back() == '\n' ? "" : "\n"));
        }
    }
    if (premature_exit) {
        remove_marker_file(*premature_exit);
    }
    // A filter with a typo selects nothing and would pass; asked to, such a run fails.
    if (result.selected == 0 && env(names.fail_if_no_tests) == "1") {
        return report_error(
            fmt::format("no test was selected to run ({}=1)", names.fail_if_no_tests));
    }
    return result.success ? 0 : kFailureStatus;
}

// The program's file name without its directory and suffix: "golden_live".
std::string program_name(const std::vector<std::string>& args) {
    const std::string stem =
        args.empty() ? std::string() : std::filesystem::path(args.front()).stem().string();
    return stem.empty() ? "tests" : stem;
}

int run_main(int argc, char** argv, const Program& program, bool& run_began) {
    const EnvNames names(program.env_prefix);
    const EnvLookup env = [](std::string_view name) { return platform::get_env(name); };
    configure_failure_reports(names.backtrace, program.failure_note);
    const std::optional<std::string> backtrace = env(names.backtrace);
    set_backtrace_display(backtrace && !backtrace->empty() && *backtrace != "0",
                          backtrace == "full", names.backtrace);
    // An exception that escapes a test is shown with the stack of its throw.
    platform::record_throw_sites(backtrace_display());
    install_abort_hook();

    const std::vector<std::string> args = platform::process_arguments(argc, argv);
    try {
        check_registry_order(program.registry);
        const ParseResult parsed = parse_command_line(args, env, names);
        switch (parsed.kind) {
            case ParseResult::Kind::error:
                return report_error(parsed.text);
            case ParseResult::Kind::help:
                platform::release_stop_requests();  // as for a listing
                // Help that cannot be written is an error, not a success.
                write_stream(platform::console_stdout(), parsed.text);
                flush_stream(platform::console_stdout());
                return 0;
            case ParseResult::Kind::options:
                break;
        }
        if (parsed.logfile_warning) {
            print("warning: `--logfile` is deprecated");
        }
        return parsed.options.list
                   ? list(program, parsed.options, env)
                   : run(program, parsed.options, env, names, program_name(args), run_began);
    } catch (const RegistryError& error) {
        return report_error(error.what());
    } catch (const SettingError& error) {
        return report_error(error.what());
    } catch (const FatalError& error) {
        eprint(failure_report("main", platform::current_thread_os_id(),
                              runner_location(error.location()), error.what(), {}, false));
        return kFailureStatus;
    } catch (const OutputPathError& error) {
        return report_error(fmt::format("io error when listing tests: {}", error.describe()));
    } catch (const std::system_error& error) {
        return report_error(
            fmt::format("io error when listing tests: {}", describe_system_error(error.code())));
    } catch (const TermParamError& error) {
        // A colour change fails with its capability's expansion error, as a write fails.
        return report_error(fmt::format(
            "io error when listing tests: the terminal's colour capability cannot be expanded: {}",
            error.what()));
    } catch (const std::exception& error) {
        return report_error(error.what());
    } catch (...) {
        return report_error("the run ended by an error of unknown type");
    }
}

}  // namespace

int main(int argc, char** argv, const Program& program) {
    // Before anything else, so that a stop request during start-up waits for its handling.
    platform::hold_stop_requests();
    platform::occupy_closed_standard_streams();
    platform::renew_console_streams();
    platform::use_utf8_console_output();
    platform::turn_broken_pipes_into_errors();
    take_tests_left_running();  // only this run's count
    bool run_began = false;
    const int status = run_main(argc, argv, program, run_began);
    // A request held through an ending that was no run (an error, a listing) is not dropped: it
    // ends the process by its signal here. After a run this does nothing.
    platform::release_stop_requests();
    if (const int signal = interruption_signal()) {
        end_interrupted_run(signal);
    }
    if (take_tests_left_running()) {
        // Tests that did not unwind in time must not meet the process's static destructors, and
        // their temporary paths go before the process does.
        remove_remaining_temp_paths();
        std::fflush(platform::console_stdout());
        std::fflush(platform::console_stderr());
        platform::restore_console_output();  // _Exit runs no exit handlers
        std::_Exit(status);
    }
    remove_deferred_temp_paths();
    if (run_began && program.on_run_end) {
        program.on_run_end();
    }
    return status;
}

}  // namespace runner
