// Agent identifier checks.
#include "identifier.hpp"

namespace quorl {

// Neither path separator is in the accepted set, so an identifier stays a single directory name.
// "." and ".." would pass the character loop and are therefore refused by name.
bool is_safe_identifier(std::string_view id) {
    if (id.empty() || id.size() > max_identifier_length || id == "." || id == "..") {
        return false;
    }
    for (char c : id) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '.' && c != '_' && c != '-') {
            return false;
        }
    }
    return true;
}

// Identical strings give false: "Bob" and "bob" match, "bob" and "bob" do not. Only ASCII letters
// are folded.
bool differ_only_in_case(std::string_view a, std::string_view b) {
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (a == b || a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace quorl
