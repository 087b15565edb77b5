// Views of JSON values as golden_live's checks read them: a missing field reads as null, and a
// value renders as failure messages show it (the debug form) or as the tool would write it back.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace golden {

// A JSON value as failure messages show it; equal to a text only when it is that string. Values
// nested deeper than 64 levels are cut, each cut shown as "Array […]" or "Object {…}".
struct Json {
    const nlohmann::ordered_json* value;
};
std::string debug_string(const Json& json);

// The document written back as compact JSON, keys in their order, at any depth.
std::string compact_json(const nlohmann::ordered_json& document);
bool operator==(const Json& json, std::string_view text);

// Reading a key of anything that is not an object, or a missing key, gives null.
const nlohmann::ordered_json& lookup(const nlohmann::ordered_json& value, std::string_view key);
Json field(const nlohmann::ordered_json& value, std::string_view key);

}  // namespace golden
