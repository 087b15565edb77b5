// How golden_live's unit tests observe a test failure: the message a call ends with.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace golden {

// The failure message a call ends with, or nothing when it returns normally.
std::optional<std::string> failure_of(const std::function<void()>& call);

}  // namespace golden
