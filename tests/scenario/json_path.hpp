// Paths into a JSON document as scenario files write them: `options[0].label`, `kind`, or the
// empty path for the document itself.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "scenario/scenario.hpp"

namespace golden::scenario {

// Keys (any characters but `.` and `[`) separated by `.`, each followed by any number of
// `[<index>]`; nothing when `text` is not such a path.
std::optional<std::vector<JsonStep>> parse_json_path(std::string_view text);

// The value at `path`; nothing when a key is missing, an index is past the end, or a step goes
// into a value of another kind.
const nlohmann::ordered_json* value_at(const nlohmann::ordered_json& document,
                                       const std::vector<JsonStep>& path);

}  // namespace golden::scenario
