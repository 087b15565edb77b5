// Agent identifier checks.
#include "identifier.hpp"

namespace quorl {

bool is_safe_identifier(std::string_view id) {
    if (id.empty() || id.size() > max_identifier_length || id == "." || id == "..") {
        return false;
    }
    // Explicit ranges keep the answer independent of the locale; the bytes of a multi-byte UTF-8
    // character fall outside them, so such names are refused.
    for (char c : id) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '.' && c != '_' && c != '-') {
            return false;
        }
    }
    return true;
}

}  // namespace quorl
