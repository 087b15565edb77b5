// Which agent identifiers may become path components.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "case_name.hpp"
#include "identifier.hpp"

namespace quorl {
namespace {

// Runs is_safe_identifier over a table of strings and compares each verdict with the expected one.
// The length limit is taken from max_identifier_length, so the rows at the limit and one past it
// follow any change to it.
struct IdCase {
    const char* name;
    // A std::string, so that the row "a\0b" keeps its three bytes; a C string would end at the NUL
    // and test "a" instead.
    std::string id;
    bool safe;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of IdCase.
void PrintTo(const IdCase& c, std::ostream* os) {
    *os << c.name;
}

class IdentifierTest : public ::testing::TestWithParam<IdCase> {};

TEST_P(IdentifierTest, SafetyMatchesExpectation) {
    EXPECT_EQ(is_safe_identifier(GetParam().id), GetParam().safe) << "id: " << GetParam().id;
}

// Leading dots alone do not condemn a name: "..hidden" passes, while exactly "." and ".." fail.
INSTANTIATE_TEST_SUITE_P(
    Table, IdentifierTest,
    ::testing::Values(
        IdCase{"safe_plain", "dorvik", true}, IdCase{"safe_dash", "ghost-src", true},
        IdCase{"safe_underscore_and_dot", "Agent_2.v1", true},
        IdCase{"safe_leading_dots", "..hidden", true},
        IdCase{"safe_longest", std::string(max_identifier_length, 'a'), true},
        IdCase{"unsafe_parent", "..", false}, IdCase{"unsafe_current", ".", false},
        IdCase{"unsafe_slash", "a/b", false}, IdCase{"unsafe_traversal", "../etc/passwd", false},
        IdCase{"unsafe_empty", "", false},
        IdCase{"unsafe_too_long", std::string(max_identifier_length + 1, 'a'), false},
        IdCase{"unsafe_non_ascii", "d\xc3\xb6rvik", false},
        IdCase{"unsafe_backslash", "a\\b", false}, IdCase{"unsafe_space", "a b", false},
        IdCase{"unsafe_nul", std::string("a\0b", 3), false},
        IdCase{"unsafe_absolute", "/abs", false}, IdCase{"unsafe_colon", "a:b", false},
        IdCase{"unsafe_newline", "a\nb", false}),
    testing::case_name<IdCase>);

}  // namespace
}  // namespace quorl
