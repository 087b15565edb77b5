// The private home directory of one tool run. Its removal never fails a test: the outcome is
// the tool's, and a home left behind is named so that it can be found.
#include "sandbox_home.hpp"

#include <fmt/format.h>

#include <atomic>
#include <exception>
#include <optional>
#include <system_error>

#include "golden_settings.hpp"

#include "platform/environment.hpp"
#include "platform/path_text.hpp"
#include "runner/assert.hpp"

namespace golden {

namespace {

std::atomic<bool> g_runs_cancelled{false};

}  // namespace

void note_tool_runs_cancelled() {
    g_runs_cancelled = true;
}

SandboxHome::~SandboxHome() {
    if (std::uncaught_exceptions() > 0 && golden_settings().keep_sandbox && !g_runs_cancelled) {
        if (const std::optional<std::filesystem::path> kept = dir_.keep()) {
            platform::write_to_standard_error(fmt::format(
                "note: the sandbox home {} of a failed test is kept\n", kept->string()));
            return;
        }
    }
    const std::filesystem::path path = dir_.path();
    if (const std::error_code error = dir_.remove()) {
        platform::write_to_standard_error(
            fmt::format("warning: the sandbox home {} could not be removed: {}\n",
                        platform::path_to_utf8(path), runner::describe_system_error(error)));
    }
}

}  // namespace golden
