// The exit status of a run in which a selected test failed, and of every error that stops the
// runner (the command line, a setting, an I/O error while reporting, an ending before the end).
#pragma once

namespace runner {

inline constexpr int kFailureStatus = 101;

}  // namespace runner
