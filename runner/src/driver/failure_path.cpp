#include "driver/failure_path.hpp"

#include <algorithm>
#include <optional>

namespace runner {
namespace {

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

bool same_path_char(char a, char b) {
    return a == b || (is_separator(a) && is_separator(b));
}

// The root with its last separator, when `declared` is `root` followed by `relative`.
std::optional<std::string_view> project_root(std::string_view declared, std::string_view relative) {
    if (relative.empty() || relative.size() >= declared.size()) {
        return std::nullopt;
    }
    const std::string_view tail = declared.substr(declared.size() - relative.size());
    if (!std::equal(tail.begin(), tail.end(), relative.begin(), same_path_char)) {
        return std::nullopt;
    }
    const std::string_view root = declared.substr(0, declared.size() - relative.size());
    if (!is_separator(root.back())) {
        return std::nullopt;
    }
    return root;
}

}  // namespace

std::string failure_path(const TestEntry& entry, std::string_view failing_file) {
    if (entry.source_path.empty()) {
        return std::string(failing_file);
    }
    if (entry.declared_file.empty() || failing_file == entry.declared_file) {
        return std::string(entry.source_path);
    }
    if (const auto root = project_root(entry.declared_file, entry.source_path)) {
        if (failing_file.size() > root->size() &&
            std::equal(root->begin(), root->end(), failing_file.begin(), same_path_char)) {
            return std::string(failing_file.substr(root->size()));
        }
    }
    return std::string(failing_file);
}

}  // namespace runner
