// A condition that stops the runner: reported as a failure of the thread "main", status 101.
#pragma once

#include <stdexcept>
#include <string>
#include "runner/source_location.hpp"

namespace runner {

class FatalError : public std::runtime_error {
  public:
    explicit FatalError(const std::string& message,
                        SourceLocation location = SourceLocation::current())
        : std::runtime_error(message), location_(location) {}
    const SourceLocation& location() const { return location_; }

  private:
    SourceLocation location_;
};

}  // namespace runner
