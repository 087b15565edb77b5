// Turns the program's arguments and the runner's environment variables into the run options.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "core/options.hpp"

namespace runner {

struct ParseResult {
    enum class Kind { help, error, options } kind = Kind::options;
    std::string text;  // the help text, or the error message without "error: "
    RunOptions options;
    bool logfile_warning = false;  // the caller writes "warning: `--logfile` is deprecated"
};

// Pure: writes nothing. args[0] is the program name. Throws FatalError for an invalid
// shuffle-seed or time-threshold variable.
ParseResult parse_command_line(std::span<const std::string> args, const EnvLookup& env,
                               const EnvNames& names);

// The number of worker threads for a run; throws FatalError for an invalid thread-count
// variable. Read only when a run starts, so listing never trips over it.
std::size_t resolve_thread_count(const RunOptions& options, const EnvLookup& env,
                                 const EnvNames& names, unsigned logical_processors);

}  // namespace runner
