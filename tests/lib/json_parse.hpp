// Reading exactly one JSON value from a tool's output, with the line and column of whatever
// stopped the reading.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace golden {

struct JsonParseError {
    std::string description;
    std::size_t line = 0;
    std::size_t column = 0;

    std::string plain() const;       // "{desc} at line {l} column {c}"
    std::string diagnostic() const;  // Error("{desc}", line: {l}, column: {c})
};

// Exactly one JSON value, surrounding Unicode white space allowed.
std::variant<nlohmann::ordered_json, JsonParseError> parse_single_json(std::string_view text);

}  // namespace golden
