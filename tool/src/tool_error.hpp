// The one exception type of the tool: a failure the user must hear about, already worded for them.
#pragma once

#include <stdexcept>
#include <string>

namespace quorl {

// Thrown for malformed files, unreadable state and I/O failures; the command line turns it into
// "error: <message>" on standard error and exit status 1.
class ToolError : public std::runtime_error {
  public:
    explicit ToolError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace quorl
