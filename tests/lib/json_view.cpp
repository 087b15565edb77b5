// Views of JSON values as golden_live's checks read them: a missing field reads as null, and a
// value renders as failure messages show it (the debug form) or as the tool would write it back.
#include "json_view.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "runner/assert.hpp"

namespace golden {
namespace {

using nlohmann::ordered_json;

// Meant for scalars alone: debug_json writes arrays and objects itself. What is neither null,
// boolean nor string ends in the default case, so 1.5 gives Number(1.5).
std::string debug_scalar(const ordered_json& value) {
    switch (value.type()) {
        case ordered_json::value_t::null:
            return "Null";
        case ordered_json::value_t::boolean:
            return fmt::format("Bool({})", value.get<bool>() ? "true" : "false");
        case ordered_json::value_t::string:
            return fmt::format("String({})",
                               runner::debug_string(value.get_ref<const std::string&>()));
        default:
            return fmt::format("Number({})", value.dump());
    }
}

// Walks a JSON value with a stack of its own, not the call stack, so that a document nested
// thousands of levels deep cannot overflow a worker's stack. `open` writes a value's start (or
// all of a scalar) and says whether its elements follow; `key` and `close` write the rest.
template <class Open, class Key, class Close>
void walk_json(const ordered_json& root, std::string& out, std::string_view separator, Open open,
               Key key, Close close) {
    // A container being walked and its first element not yet entered. Both point into the caller's
    // document, which must stay unchanged until the walk ends.
    struct Frame {
        const ordered_json* value;
        ordered_json::const_iterator next;
    };
    std::vector<Frame> stack;
    const auto enter = [&](const ordered_json& value) {
        // The depth handed to `open` is the number of containers around the value, 0 for the root.
        // When `open` returns false nothing is pushed and `close` is not called for that value, so
        // `open` must then have written all of it.
        if (open(value, stack.size())) {
            stack.push_back({&value, value.cbegin()});
        }
    };
    enter(root);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        // An empty container gets here on its first turn, so its start and end are written with
        // nothing between.
        if (frame.next == frame.value->cend()) {
            close(*frame.value);
            stack.pop_back();
            continue;
        }
        // Tested before `next` moves on, so the first element gets no separator and each later one
        // does.
        if (frame.next != frame.value->cbegin()) {
            out += separator;
        }
        // Moved on before the element is entered, so the walk resumes at the next sibling once
        // that element's own frame is gone. `element` is a copy of the iterator and survives the
        // stack's growth.
        const auto element = frame.next++;
        if (frame.value->is_object()) {
            key(element.key());
        }
        enter(*element);  // may grow the stack: `frame` is not used after this
    }
}

// Deeper values are shown as "Array […]" or "Object {…}".
constexpr std::size_t kDebugDepthLimit = 64;

std::string debug_json(const ordered_json& root) {
    std::string out;
    walk_json(
        root, out, ", ",
        [&out](const ordered_json& value, std::size_t depth) {
            if (!value.is_array() && !value.is_object()) {
                out += debug_scalar(value);
                return false;
            }
            out += value.is_array() ? "Array [" : "Object {";
            // An empty container at the limit hides nothing, so it goes on to be closed as usual.
            // One with elements gets its closing bracket here, since walk_json closes only what it
            // has pushed.
            if (depth >= kDebugDepthLimit && !value.empty()) {
                out += value.is_array() ? "\u2026]" : "\u2026}";
                return false;
            }
            return true;
        },
        [&out](const std::string& key) { out += fmt::format("{}: ", runner::debug_string(key)); },
        [&out](const ordered_json& value) { out += value.is_array() ? "]" : "}"; });
    return out;
}

}  // namespace

std::string debug_string(const Json& json) {
    return debug_json(*json.value);
}

// The library's dump is called on scalars and keys alone, because on a container it would recurse
// once for each level.
std::string compact_json(const ordered_json& document) {
    std::string out;
    walk_json(
        document, out, ",",
        [&out](const ordered_json& value, std::size_t) {
            if (!value.is_array() && !value.is_object()) {
                out += value.dump();
                return false;
            }
            out += value.is_array() ? "[" : "{";
            return true;
        },
        [&out](const std::string& key) {
            // Written as a JSON string so that quotes, backslashes and control characters in the
            // key are escaped.
            out += ordered_json(key).dump();
            out += ':';
        },
        [&out](const ordered_json& value) { out += value.is_array() ? "]" : "}"; });
    return out;
}

namespace {

// Of fixed size, with no destructor: a thread-local object that frees memory at the end of its
// thread is destroyed after the thread's storage is gone on some systems (mingw-w64).
struct LastRead {
    // The container the key was read from, not the value found. It is a bare address that keeps
    // nothing alive.
    const ordered_json* from = nullptr;
    // Not null-terminated: `key_size` says how many bytes count, as `compared_size` does for
    // `compared`.
    char key[kJsonReadBytes];
    std::size_t key_size = 0;
    char compared[kJsonReadBytes];
    std::size_t compared_size = 0;
    bool has_compared = false;
};
thread_local LastRead t_last_read;

// `to` must have room for kJsonReadBytes. A text of 1500 bytes is stored as its first 1024, which
// may end inside a UTF-8 sequence.
std::size_t copy_cut(char* to, std::string_view text) {
    const std::size_t size = std::min(text.size(), kJsonReadBytes);
    std::memcpy(to, text.data(), size);
    return size;
}

void note_read(const ordered_json& from, std::string_view key) {
    t_last_read.from = &from;
    t_last_read.key_size = copy_cut(t_last_read.key, key);
    // Forgets the comparison made for the previous key, which would otherwise be reported as
    // belonging to this one.
    t_last_read.has_compared = false;
}

}  // namespace

bool operator==(const Json& json, std::string_view text) {
    // Noted whatever the outcome, and beside whichever key this thread read last, so a comparison
    // belongs directly after its read.
    t_last_read.compared_size = copy_cut(t_last_read.compared, text);
    t_last_read.has_compared = true;
    // The type is tested first because get_ref throws when the value is not a string; null, for
    // one, just compares unequal.
    return json.value->is_string() && json.value->get_ref<const std::string&>() == text;
}

namespace {

// Whether the key can stand after a dot in a path: ASCII letters, digits, `_` and `-`, with no
// digit in front. "max-size" can; "", "2nd" and "a.b" cannot.
bool is_plain_key(std::string_view key) {
    if (key.empty() || (key.front() >= '0' && key.front() <= '9')) {
        return false;
    }
    for (const char c : key) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-')) {
            return false;
        }
    }
    return true;
}

// The key "name" gives .name, while "a b" gives ["a b"], quoted and escaped as JSON.
std::string path_step(std::string_view key) {
    return is_plain_key(key) ? fmt::format(".{}", key)
                             : fmt::format("[{}]", ordered_json(std::string(key)).dump());
}

// Searches depth first and compares addresses, not contents, so an equal value elsewhere is not
// mistaken for the wanted one, and a copy of a value is not found. On success `path` holds the
// steps to it; on failure it is left as it came.
bool find_path(const ordered_json& at, const ordered_json& wanted, std::size_t depth,
               std::string& path) {
    if (&at == &wanted) {
        return true;
    }
    // Bounds the recursion: a value 64 levels down is still compared, but its elements are not
    // visited.
    if (depth >= kDebugDepthLimit || (!at.is_array() && !at.is_object())) {
        return false;
    }
    std::size_t index = 0;
    for (auto it = at.cbegin(); it != at.cend(); ++it, ++index) {
        const std::size_t length = path.size();
        path += at.is_array() ? fmt::format("[{}]", index) : path_step(it.key());
        if (find_path(*it, wanted, depth + 1, path)) {
            return true;
        }
        // Takes back this element's step before the next sibling adds its own.
        path.resize(length);
    }
    return false;
}

// Recursive, with its depth bounded by kDebugDepthLimit. `limit` is checked only between writes,
// so `out` may end up longer by a whole scalar or key; indented_json does the exact cut.
void write_indented(const ordered_json& value, std::size_t depth, std::size_t limit,
                    std::string& out) {
    if (out.size() > limit) {
        return;
    }
    if (!value.is_array() && !value.is_object()) {
        out += value.dump();
        return;
    }
    const bool array = value.is_array();
    // Comes before the depth check so that an empty container is shown as it is at any level
    // reached.
    if (value.empty()) {
        out += array ? "[]" : "{}";
        return;
    }
    if (depth >= kDebugDepthLimit) {
        out += array ? "[\u2026]" : "{\u2026}";
        return;
    }
    out += array ? "[\n" : "{\n";
    // At depth 1 the elements are indented by four spaces and the closing bracket by two.
    const std::string inner((depth + 1) * 2, ' ');
    for (auto it = value.cbegin(); it != value.cend(); ++it) {
        if (out.size() > limit) {
            return;
        }
        if (it != value.cbegin()) {
            out += ",\n";
        }
        out += inner;
        if (!array) {
            out += ordered_json(it.key()).dump();
            out += ": ";
        }
        write_indented(*it, depth + 1, limit, out);
    }
    out += '\n';
    out += std::string(depth * 2, ' ');
    out += array ? ']' : '}';
}

}  // namespace

// `from` is null until this thread has read a key. `compared_with` tells no comparison (nothing)
// from a comparison with an empty text (an empty view).
JsonRead last_json_read() {
    JsonRead read;
    read.from = t_last_read.from;
    read.key = std::string_view(t_last_read.key, t_last_read.key_size);
    if (t_last_read.has_compared) {
        read.compared_with = std::string_view(t_last_read.compared, t_last_read.compared_size);
    }
    return read;
}

// `value` must be a reference into `document` itself, such as one that lookup returned.
std::optional<std::string> json_path_of(const ordered_json& document, const ordered_json& value) {
    std::string path;
    if (!find_path(document, value, 0, path)) {
        return std::nullopt;
    }
    // A step into an object may start with a dot, which is dropped at the front: ".options[1]"
    // becomes "options[1]". A path through a root array, "[0].name", stays as it is.
    return path.starts_with('.') ? path.substr(1) : path;
}

std::string indented_json(const ordered_json& document, std::size_t limit) {
    std::string out;
    write_indented(document, 0, limit, out);
    if (out.size() > limit) {
        // The cut may split a character, so trailing continuation bytes go first and then their
        // lead byte. With a limit of 100 and a two-byte character in bytes 100 and 101, its first
        // byte is removed and the note says 99. A whole multi-byte character that ends at the cut
        // is dropped too.
        out.resize(limit);
        // Not inside a UTF-8 sequence.
        while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) {
            out.pop_back();
        }
        if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xC0) {
            out.pop_back();
        }
        out += fmt::format("\n[... cut after {} bytes]", out.size());
    }
    return out;
}

// Tells a key whose value is null from a missing one, which lookup cannot. The read is noted even
// when `value` is not an object.
bool has_key(const ordered_json& value, std::string_view key) {
    note_read(value, key);
    return value.is_object() && value.contains(key);
}

const ordered_json& lookup(const ordered_json& value, std::string_view key) {
    note_read(value, key);
    // Static, so that the reference returned outlives the call. It belongs to no document, so
    // json_path_of finds no path for a missing field.
    static const ordered_json null_value;
    if (!value.is_object()) {
        return null_value;
    }
    const auto it = value.find(key);
    return it == value.end() ? null_value : *it;
}

// The result points into `value` and must not be used after that document is changed or destroyed.
Json field(const ordered_json& value, std::string_view key) {
    return Json{&lookup(value, key)};
}

}  // namespace golden
