// What one run of the tool under test left behind: its end and both output streams.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/captured_text.hpp"
#include "platform/process.hpp"
#include "runner/assert.hpp"
#include "runner/text.hpp"

namespace golden {

struct ToolRun {
    std::optional<int> status;  // absent when the tool ended without an exit code
    platform::CapturedText out;
    platform::CapturedText err;
    int signal = 0;                   // the signal that ended it, when there is no exit code
    platform::ProcessLaunch command;  // what was run, for the details of a failure

    std::int32_t exit_code() const { return status.value_or(-1); }
    runner::ByteView stdout_bytes() const { return {out}; }
    // Views of `out` and `err`: copies only where invalid UTF-8 had to be replaced.
    runner::LossyText stdout_text() const;
    runner::LossyText stderr_text() const;
};

}  // namespace golden
