// The text written when a test (or the runner itself) fails: which thread, where, and why.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace runner {

// Names the variable that the one-time backtrace note tells the user to set.
void configure_failure_reports(std::string backtrace_variable);

// "\nthread '{name}' ({id}) panicked at {location}:\n{message}\n", then the backtrace when
// display is on, else the note on the first report of the process only.
std::string failure_report(std::string_view thread_name, std::uint64_t thread_id,
                           std::string_view location, std::string_view message,
                           std::string_view backtrace);

}  // namespace runner
