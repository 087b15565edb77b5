// Views of JSON values as golden_live's checks read them: a missing field reads as null, and a
// value renders as failure messages show it (the debug form) or as the tool would write it back.
#pragma once

#include <cstddef>
#include <optional>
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
// Whether the object has the key, whatever its value; anything else has no keys.
bool has_key(const nlohmann::ordered_json& value, std::string_view key);

// The last key a check read on this thread (through lookup, field or has_key) and what it was
// read from, so that a failure's details can name the value that failed; and the text that the
// value read was last compared with (Json == text), if it was. The texts are views of the
// thread's own copies, each cut at kJsonReadBytes, valid until its next read.
inline constexpr std::size_t kJsonReadBytes = 1024;
struct JsonRead {
    const nlohmann::ordered_json* from = nullptr;
    std::string_view key;
    std::optional<std::string_view> compared_with;
};
JsonRead last_json_read();

// Where `value` is inside `document` ("options[1]"; "" for the document itself), nothing when it
// is not part of it or deeper than 64 levels.
std::optional<std::string> json_path_of(const nlohmann::ordered_json& document,
                                        const nlohmann::ordered_json& value);

// The document indented by two spaces a level, keys in their order; values below 64 levels are
// shown as "[…]" or "{…}", and writing stops after about `limit` bytes with a line that says so.
std::string indented_json(const nlohmann::ordered_json& document, std::size_t limit);

}  // namespace golden
