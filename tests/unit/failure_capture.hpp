// How golden_live's unit tests observe a test failure: the message a call ends with.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace golden {

// The failure message a call ends with, or nothing when it returns normally.
std::optional<std::string> failure_of(const std::function<void()>& call);

// The failure message of golden_live's test `name`, run as its registry entry runs it.
std::optional<std::string> failure_of_test(std::string_view name);

}  // namespace golden
