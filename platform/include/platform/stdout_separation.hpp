// A report of its own on standard output: while a separation lasts, the process's standard output
// (what any thread or an inheriting child writes there) goes into a pipe that a thread of its
// own drains, and only the report's stream reaches what standard output was.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace platform {

class StdoutSeparation {
  public:
    // Nothing when the system cannot separate them (then the report shares standard output).
    static std::unique_ptr<StdoutSeparation> start();
    virtual ~StdoutSeparation() = default;

    // Writes to what standard output was when the separation started.
    virtual std::FILE* report_stream() = 0;
    // Gives standard output back and returns what was written there meanwhile (what is still
    // being written by a process that inherited it is not waited for).
    virtual std::string finish() = 0;
};

}  // namespace platform
