// Reading exactly one JSON value from a tool's output. The document is built through the JSON
// library's public SAX interface, which also hands over where reading stopped.
#include "json_parse.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "runner/assert.hpp"
#include "runner/text.hpp"
#include "unicode_trim.hpp"

namespace golden {

using nlohmann::ordered_json;

std::string JsonParseError::plain() const {
    return fmt::format("{} at line {} column {}", description, line, column);
}

std::string JsonParseError::diagnostic() const {
    return fmt::format("Error({}, line: {}, column: {})", runner::debug_string(description), line,
                       column);
}

namespace {

// Builds the document as the library's own parser does, through its public SAX interface, and
// keeps the error that stopped reading with its position: a number out of range is reported
// without a position of its own.
class LocatingDocumentBuilder final : public nlohmann::json_sax<ordered_json> {
  public:
    struct Error {
        std::size_t position = 0;
        std::string what;
        bool is_parse_error = false;  // else a number out of range
    };

    bool null() override { return add(nullptr); }
    bool boolean(bool value) override { return add(value); }
    bool number_integer(number_integer_t value) override { return add(value); }
    bool number_unsigned(number_unsigned_t value) override { return add(value); }
    bool number_float(number_float_t value, const string_t& /*text*/) override {
        return add(value);
    }
    bool string(string_t& value) override { return add(std::move(value)); }
    bool binary(binary_t& value) override { return add(ordered_json::binary(std::move(value))); }
    bool start_object(std::size_t /*elements*/) override { return open(ordered_json::object()); }
    bool key(string_t& name) override {
        // A repeated key keeps its first place and takes the last value, as the library's does.
        slot_ = &(*open_.back())[name];
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t /*elements*/) override { return open(ordered_json::array()); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t position, const std::string& /*last_token*/,
                     const ordered_json::exception& error) override {
        error_ = Error{position, error.what(),
                       dynamic_cast<const ordered_json::parse_error*>(&error) != nullptr};
        return false;
    }

    ordered_json& document() { return document_; }
    const std::optional<Error>& error() const { return error_; }

  private:
    // Places a value: the whole document, the next element of the open array, or the value of
    // the key just read. Containers stay open on a stack of their own, not the call stack.
    ordered_json* place(ordered_json&& value) {
        if (open_.empty()) {
            document_ = std::move(value);
            return &document_;
        }
        ordered_json& container = *open_.back();
        if (container.is_array()) {
            container.push_back(std::move(value));
            return &container.back();
        }
        *slot_ = std::move(value);
        return slot_;
    }
    bool add(ordered_json&& value) {
        place(std::move(value));
        return true;
    }
    bool open(ordered_json&& container) {
        open_.push_back(place(std::move(container)));
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }

    ordered_json document_;
    std::vector<ordered_json*> open_;
    ordered_json* slot_ = nullptr;
    std::optional<Error> error_;
};

// The position counts the character the parser stopped at, end of input included.
JsonParseError located_error(std::string_view text, std::size_t position, std::string_view what,
                             std::string_view prefix_end) {
    const std::size_t at = std::min<std::size_t>(position == 0 ? 0 : position - 1, text.size());
    const std::string_view before = text.substr(0, at);
    const std::size_t last_newline = before.rfind('\n');
    JsonParseError result;
    result.line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    result.column = last_newline == std::string_view::npos ? at + 1 : at - last_newline;
    const std::size_t cut = what.find(prefix_end);
    // The parser quotes the bytes it last read, which may be part of one character.
    result.description = runner::to_text_lossy(
        cut == std::string_view::npos ? what : what.substr(cut + prefix_end.size()));
    return result;
}

}  // namespace

std::variant<ordered_json, JsonParseError> parse_single_json(std::string_view text) {
    const std::string_view trimmed = trim_unicode(text);
    LocatingDocumentBuilder builder;
    if (ordered_json::sax_parse(trimmed.begin(), trimmed.end(), &builder)) {
        return std::move(builder.document());
    }
    const LocatingDocumentBuilder::Error& error = *builder.error();
    // "[json.exception.parse_error.101] parse error at line 1, column 2: {description}", or
    // "[json.exception.out_of_range.406] number overflow parsing '1e999'"
    return located_error(trimmed, error.position, error.what, error.is_parse_error ? ": " : "] ");
}

}  // namespace golden
