// Scenario paths are checked as text, before anything is made of them: a path is refused for
// what it says, not for what happens to exist when it runs.
#include "scenario/scenario_paths.hpp"

#include <cctype>
#include <vector>

namespace golden::scenario {
namespace {

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

std::vector<std::string_view> parts_of(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || is_separator(path[i])) {
            parts.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

}  // namespace

std::optional<std::string> path_refusal(std::string_view path) {
    if (path.empty()) {
        return "is empty";
    }
    // `/x`, `\x`, and a drive (`C:x`, `C:\x`), which leave the home on Windows.
    if (is_separator(path.front()) || (path.size() >= 2 && path[1] == ':' &&
                                       std::isalpha(static_cast<unsigned char>(path[0])) != 0)) {
        return "is absolute: fixture paths are relative to the sandbox home";
    }
    bool named = false;
    for (const std::string_view part : parts_of(path)) {
        if (part == "..") {
            return "leaves the sandbox home through `..`";
        }
        named = named || (!part.empty() && part != ".");
    }
    if (!named) {
        return "names the sandbox home itself";
    }
    return std::nullopt;
}

std::string normal_relative_path(std::string_view path) {
    std::string normal;
    for (const std::string_view part : parts_of(path)) {
        if (part.empty() || part == ".") {
            continue;
        }
        if (!normal.empty()) {
            normal += '/';
        }
        normal += part;
    }
    return normal;
}

bool is_plain_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    for (const char c : name) {
        if (is_separator(c)) {
            return false;
        }
    }
    return true;
}

}  // namespace golden::scenario
