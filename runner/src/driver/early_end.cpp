// The warnings go straight to the standard error descriptor: the caller may be a test's thread
// whose prints are captured, or the thread of a stop request.
#include "driver/early_end.hpp"

#include <fmt/format.h>

#include <atomic>
#include <vector>

#include "platform/environment.hpp"
#include "platform/temp_registry.hpp"
#include "runner/assert.hpp"

namespace runner {
namespace {

std::atomic<bool> g_tests_left_running{false};

}  // namespace

void note_tests_left_running() {
    g_tests_left_running = true;
}

bool take_tests_left_running() {
    return g_tests_left_running.exchange(false);
}

namespace {

void warn_of(const std::vector<platform::UnremovedTempPath>& unremoved) {
    for (const platform::UnremovedTempPath& left : unremoved) {
        platform::write_to_standard_error(
            fmt::format("warning: the {} {} could not be removed: {}\n", left.what,
                        left.path.string(), describe_system_error(left.error)));
    }
}

}  // namespace

void remove_remaining_temp_paths() {
    // Every caller ends the process next: a test still running makes no new temporary path
    // meanwhile.
    platform::refuse_new_temp_paths();
    warn_of(platform::remove_remaining_temp_paths());
}

void remove_deferred_temp_paths() {
    warn_of(platform::remove_deferred_temp_paths());
}

}  // namespace runner
