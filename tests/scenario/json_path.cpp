// JSON paths are read once, when the scenario file is, so that a malformed one is a fault of
// the file rather than a failure of the test.
#include "scenario/json_path.hpp"

#include <charconv>
#include <string>

namespace golden::scenario {

// Parses a path into steps and follows such steps through a document. The parser keeps one flag,
// whether a key has to come next, which is how it refuses a doubled dot or a key straight after a
// bracket. An empty text gives no steps, and following no steps gives the document itself. A step
// with an index goes into an array, one without into an object.
std::optional<std::vector<JsonStep>> parse_json_path(std::string_view text) {
    std::vector<JsonStep> steps;
    std::size_t i = 0;
    bool expect_key = true;
    while (i < text.size()) {
        if (text[i] == '[') {
            const std::size_t close = text.find(']', i);
            if (close == std::string_view::npos || close == i + 1) {
                return std::nullopt;
            }
            std::size_t index = 0;
            const char* first = text.data() + i + 1;
            const char* last = text.data() + close;
            const auto [end, error] = std::from_chars(first, last, index);
            // The digits have to fill the brackets: `[1x]` stops early, `[-1]` has no digits to
            // start with, and a number too large for the index is an error.
            if (error != std::errc() || end != last) {
                return std::nullopt;
            }
            steps.push_back({{}, index});
            i = close + 1;
            expect_key = false;
            continue;
        }
        if (text[i] == '.') {
            if (expect_key) {
                return std::nullopt;  // `.x`, `a..b`
            }
            ++i;
            expect_key = true;
            if (i == text.size()) {
                return std::nullopt;  // `a.`
            }
            continue;
        }
        if (!expect_key) {
            return std::nullopt;  // `a[0]b`
        }
        std::size_t end = i;
        while (end < text.size() && text[end] != '.' && text[end] != '[' && text[end] != ']') {
            ++end;
        }
        // A `]` without its `[`, as in `a]`.
        if (end < text.size() && text[end] == ']') {
            return std::nullopt;
        }
        steps.push_back({std::string(text.substr(i, end - i)), std::nullopt});
        i = end;
        expect_key = false;
    }
    return steps;
}

// The result points into `document` and is valid as long as that is. A JSON `null` that is found
// gives a pointer to it, so a null pointer means there is no value.
const nlohmann::ordered_json* value_at(const nlohmann::ordered_json& document,
                                       const std::vector<JsonStep>& path) {
    const nlohmann::ordered_json* value = &document;
    for (const JsonStep& step : path) {
        if (step.index) {
            // The kind is tested first, as objects have a size too; an array of 2 has the indexes
            // 0 and 1.
            if (!value->is_array() || *step.index >= value->size()) {
                return nullptr;
            }
            value = &(*value)[*step.index];
        } else {
            if (!value->is_object()) {
                return nullptr;
            }
            const auto found = value->find(step.key);
            if (found == value->end()) {
                return nullptr;
            }
            value = &*found;
        }
    }
    return value;
}

}  // namespace golden::scenario
