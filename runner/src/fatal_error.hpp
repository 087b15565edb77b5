// A condition that stops the runner: reported as a failure of the thread "main", status 101.
#pragma once

#include <source_location>
#include <stdexcept>
#include <string>

namespace runner {

class FatalError : public std::runtime_error {
  public:
    explicit FatalError(const std::string& message,
                        std::source_location location = std::source_location::current())
        : std::runtime_error(message), location_(location) {}
    const std::source_location& location() const { return location_; }

  private:
    std::source_location location_;
};

}  // namespace runner
