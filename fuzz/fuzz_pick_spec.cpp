// Fuzzes the reading of a pick-spec document from a tool's standard output: lossy text, exactly
// one JSON value, the field reads the tests make and both renderings failure messages use.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "json_parse.hpp"
#include "json_view.hpp"
#include "runner/text.hpp"

namespace {

using nlohmann::ordered_json;

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Reads a field as the tests do and renders it as a failed assertion would.
void read_field(const ordered_json& value, std::string_view key) {
    const golden::Json json = golden::field(value, key);
    const std::string shown = golden::debug_string(json);
    check(runner::is_valid_utf8(shown));
    if (json == "pick") {
        check(json.value->is_string());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string stdout_text =
        runner::to_text_lossy(std::string_view(reinterpret_cast<const char*>(data), size));
    auto parsed = golden::parse_single_json(stdout_text);

    if (const auto* error = std::get_if<golden::JsonParseError>(&parsed)) {
        check(error->line >= 1 && error->column >= 1);
        check(error->column <= stdout_text.size() + 1);
        check(runner::is_valid_utf8(error->plain()));
        check(runner::is_valid_utf8(error->diagnostic()));
        return 0;
    }

    const ordered_json& document = std::get<ordered_json>(parsed);
    check(runner::is_valid_utf8(golden::debug_string(golden::Json{&document})));
    // The compact rendering is what a failure message shows: it must read back, and render the
    // same again (a number too large for a double renders as null, so equality of values is
    // too strong).
    const std::string compact = golden::compact_json(document);
    const auto again = ordered_json::parse(compact, nullptr, false);
    check(!again.is_discarded() && golden::compact_json(again) == compact);

    for (const char* key : {"kind", "id", "error", "options"}) {
        read_field(document, key);
    }
    const golden::Json options = golden::field(document, "options");
    if (options.value->is_array()) {
        for (const ordered_json& entry : *options.value) {
            read_field(entry, "label");
            read_field(entry, "description");
        }
    }
    return 0;
}
