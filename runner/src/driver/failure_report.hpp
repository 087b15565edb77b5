// The text written when a test (or the runner itself) fails: which thread, where, and why.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace runner {

// Names the variable that the one-time backtrace note tells the user to set, and the words that
// the note ends with in a test's report (after ", "; nothing when empty).
void configure_failure_reports(std::string backtrace_variable, std::string note_addition = {});

// "\nthread '{name}' ({id}) panicked at {location}:\n{message}\n", then the backtrace when
// display is on, else the note on the first report of the process only. The runner's own fatal
// errors (not `of_a_test`) get the note without the program's words.
std::string failure_report(std::string_view thread_name, std::uint64_t thread_id,
                           std::string_view location, std::string_view message,
                           std::string_view backtrace, bool of_a_test = true);

}  // namespace runner
