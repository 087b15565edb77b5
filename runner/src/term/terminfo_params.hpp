// Expansion of parameterized terminfo capability strings: the stack language of "%" codes that
// turns a capability such as setaf and its arguments into the bytes for the terminal.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace runner {

// A parameter, a stack entry or a variable: a number or a string.
using TermValue = std::variant<std::int32_t, std::string>;

// A capability string that cannot be expanded: unknown code, missing operand, type mismatch,
// division by zero.
class TermParamError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The variables A to Z, which keep their values from one expansion to the next for the same
// terminal. The variables a to z live only within one expansion.
struct TermStaticVariables {
    std::array<TermValue, 26> values{};
};

// Expands `cap` with up to nine parameters (missing ones are 0). Throws TermParamError.
std::string expand_term_params(std::string_view cap, std::span<const TermValue> params,
                               TermStaticVariables& statics);

// The same with static variables of its own, for capabilities that do not use them.
std::string expand_term_params(std::string_view cap, std::span<const TermValue> params = {});

}  // namespace runner
