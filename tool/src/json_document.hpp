// Parsing the JSON files the tool reads, with a bound on nesting.
//
// The parser itself does not recurse, but writing a document back and comparing or copying one
// do; a bound on depth keeps every later step within a small, fixed amount of stack.
#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quorl {

// Arrays and objects nested deeper than this are refused; real documents stay within a few levels.
inline constexpr int max_json_depth = 512;

// Why a text is not a usable document; the message reads well after "<file>: ".
class JsonRejected : public std::runtime_error {
  public:
    explicit JsonRejected(const std::string& why) : std::runtime_error(why) {}
};

// Throws JsonRejected for text that is not JSON or nests deeper than max_json_depth.
nlohmann::ordered_json parse_json_document(std::string_view text);

}  // namespace quorl
