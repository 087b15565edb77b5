// The text of a call stack, the same on every system: machinery frames left out at the top,
// standard-library plumbing folded, each frame named as far as it is known.
#include <algorithm>

#include "platform/backtrace.hpp"

namespace platform {
namespace {

bool is_standard_library(const StackFrame& frame) {
    const std::string path = function_path(frame.function);
    return path.starts_with("std::") || path.starts_with("__gnu_cxx::");
}

bool is_one_of(const StackFrame& frame, std::span<const std::string_view> names) {
    if (frame.function.empty()) {
        return false;
    }
    const std::string path = function_path(frame.function);
    return std::any_of(names.begin(), names.end(), [&path](std::string_view name) {
        if (name.ends_with('*')) {
            return std::string_view(path).starts_with(name.substr(0, name.size() - 1));
        }
        return path == name;
    });
}

std::string hex(std::uintptr_t value) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    do {
        text.insert(text.begin(), digits[value & 0xFU]);
        value >>= 4U;
    } while (value != 0);
    return "0x" + text;
}

void append_frame(std::string& text, std::size_t index, const StackFrame& frame) {
    const std::string number = std::to_string(index);
    text.append(number.size() < 4 ? 4 - number.size() : 0, ' ');
    text += number;
    text += ": ";
    if (frame.function.empty()) {
        text += hex(frame.address);
        if (!frame.module.empty()) {
            text += " in ";
            text += frame.module;
        }
        text += '\n';
        return;
    }
    text += frame.function;
    text += '\n';
    if (!frame.file.empty() && frame.line != 0) {
        text += "             at ";
        text += frame.file;
        text += ':';
        text += std::to_string(frame.line);
        text += '\n';
    } else if (!frame.module.empty()) {
        text += "             in ";
        text += frame.module;
        text += '\n';
    }
}

// Where the parameter list or template argument list that opens at `open` ends (just past its
// closing bracket), counting nested brackets of every kind.
std::size_t skip_group(std::string_view text, std::size_t open) {
    int depth = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        switch (text[i]) {
            case '<':
            case '(':
            case '[':
            case '{':
                ++depth;
                break;
            case '>':
            case ')':
            case ']':
            case '}':
                if (--depth == 0) {
                    return i + 1;
                }
                break;
            default:
                break;
        }
    }
    return text.size();
}

}  // namespace

std::string function_path(std::string_view demangled) {
    static constexpr std::string_view anonymous = "(anonymous namespace)";
    static constexpr std::string_view op = "operator";
    std::string path;
    std::size_t i = 0;
    while (i < demangled.size()) {
        const char c = demangled[i];
        if (demangled.substr(i).starts_with(anonymous)) {
            path += anonymous;
            i += anonymous.size();
        } else if (demangled.substr(i).starts_with(op) && (path.empty() || path.ends_with("::"))) {
            // The operator's own symbol may hold brackets ("operator()", "operator<<"); template
            // arguments may follow it ("operator< <int>", "operator==<int>").
            path += op;
            i += op.size();
            if (demangled.substr(i).starts_with("()")) {
                path += "()";
                i += 2;
            }
            while (i < demangled.size() && demangled[i] != '(' &&
                   !(demangled[i] == '<' && path.back() != 'r' && path.back() != '<')) {
                path += demangled[i++];
            }
            while (path.ends_with(' ')) {
                path.pop_back();
            }
        } else if (c == '<' || c == '[') {
            i = skip_group(demangled, i);  // template arguments, ABI tags
        } else if (c == '{') {
            const std::size_t end = skip_group(demangled, i);  // "{lambda()#1}"
            path += demangled.substr(i, end - i);
            i = end;
        } else if (c == '(') {
            i = skip_group(demangled, i);
            if (!demangled.substr(i).starts_with("::")) {
                break;  // the parameter list; what follows is qualifiers and clone suffixes
            }
            // A function-local scope: a lambda or a local class follows.
        } else if (c == ' ') {
            path.clear();  // what came before was the return type
            ++i;
        } else {
            path += c;
            ++i;
        }
    }
    return path;
}

std::string format_backtrace(std::span<const StackFrame> frames, const BacktraceShape& shape) {
    std::size_t first = 0;
    while (first < frames.size() && is_one_of(frames[first], shape.machinery)) {
        ++first;
    }
    if (first == frames.size()) {
        first = 0;  // nothing but machinery: better all of it than nothing
    }
    std::size_t end = frames.size();
    if (!shape.callers.empty()) {
        for (std::size_t i = first; i < frames.size(); ++i) {
            if (is_one_of(frames[i], shape.callers)) {
                end = i;
                // The plumbing that the caller calls through belongs to the caller.
                while (end > first && is_standard_library(frames[end - 1])) {
                    --end;
                }
                break;
            }
        }
    }
    std::string text;
    for (std::size_t i = first; i < end;) {
        std::size_t run = i;
        while (run < end && is_standard_library(frames[run])) {
            ++run;
        }
        if (run - i >= 2) {
            text += "      ... " + std::to_string(run - i) + " standard-library frames\n";
            i = run;
            continue;
        }
        append_frame(text, i - first, frames[i]);
        ++i;
    }
    if (end < frames.size()) {
        text += "      ... " + std::to_string(frames.size() - end) + " frames below" +
                std::string(shape.below_note) + "\n";
    }
    return text;
}

std::string format_backtrace(std::span<const StackFrame> frames,
                             std::span<const std::string_view> machinery) {
    return format_backtrace(frames, BacktraceShape{machinery});
}

// Not inlined, so that its own frame is the first of the stack it reads and can be left out.
[[gnu::noinline]] std::string current_backtrace(const BacktraceShape& shape) {
    std::vector<StackFrame> frames = current_stack();
    // This function's own frame, with whatever was inlined into it at the call.
    std::size_t own = 0;
    while (own < frames.size() && frames[own].address == frames.front().address) {
        ++own;
    }
    return format_backtrace(std::span(frames).subspan(own), shape);
}

[[gnu::noinline]] std::string current_backtrace(std::span<const std::string_view> machinery) {
    std::vector<StackFrame> frames = current_stack();
    std::size_t own = 0;
    while (own < frames.size() && frames[own].address == frames.front().address) {
        ++own;
    }
    return format_backtrace(std::span(frames).subspan(own), BacktraceShape{machinery});
}

}  // namespace platform
