// Exactly one report per process carries the backtrace note, even when two tests fail at once.
#include "driver/failure_report.hpp"

#include <fmt/format.h>

#include <atomic>

#include "runner/assert.hpp"

namespace runner {
namespace {

std::string g_backtrace_variable = "BACKTRACE";
std::string g_note_addition;
std::atomic<bool> g_note_written{false};

}  // namespace

void configure_failure_reports(std::string backtrace_variable, std::string note_addition) {
    g_backtrace_variable = std::move(backtrace_variable);
    g_note_addition = std::move(note_addition);
}

std::string failure_report(std::string_view thread_name, std::uint64_t thread_id,
                           std::string_view location, std::string_view message,
                           std::string_view backtrace, bool of_a_test) {
    std::string report = fmt::format("\nthread '{}' ({}) panicked at {}:\n{}\n", thread_name,
                                     thread_id, location, message);
    if (backtrace_display()) {
        report += "stack backtrace:\n";
        // An empty section reads as a stack that has no frames.
        report += backtrace.empty() ? std::string_view("      (not known here)\n") : backtrace;
        if (!backtrace.empty() && backtrace.back() != '\n') {
            report += '\n';
        }
    } else if (!g_note_written.exchange(true)) {
        report +=
            fmt::format("note: run with `{}=1` environment variable to display a backtrace{}{}\n",
                        g_backtrace_variable, of_a_test && !g_note_addition.empty() ? ", " : "",
                        of_a_test ? g_note_addition : std::string());
    }
    return report;
}

}  // namespace runner
