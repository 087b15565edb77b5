// Which agent identifiers may become path components.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "case_name.hpp"
#include "identifier.hpp"

namespace quorl {
namespace {

// Checks two string predicates on agent identifiers: one judges a single id, the other tells
// whether two ids are the same but for letter case. Each has a table of named cases fed through a
// parameterised test, and the case fold is also run over the whole alphabet in a loop. The tests
// touch no files and keep no state between cases.
struct IdCase {
    const char* name;
    std::string id;
    bool safe;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of IdCase;
// without it a failing case would be printed as raw bytes.
void PrintTo(const IdCase& c, std::ostream* os) {
    *os << c.name;
}

class IdentifierTest : public ::testing::TestWithParam<IdCase> {};

TEST_P(IdentifierTest, SafetyMatchesExpectation) {
    EXPECT_EQ(is_safe_identifier(GetParam().id), GetParam().safe) << "id: " << GetParam().id;
}

// The length limit is tried on both sides: max_identifier_length characters pass, one more fails.
// unsafe_nul gives its length of 3 explicitly, since a plain literal would end at the NUL and
// leave the safe id "a". ..hidden passes because leading dots alone do not make an id one of the
// names . or .. themselves.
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

// Every letter folds to its other case, in either order and at any position.
TEST(DifferOnlyInCase, EveryLetterMatchesItsOtherCase) {
    for (char upper = 'A'; upper <= 'Z'; ++upper) {
        // For 'C' this is 2 + 'a', which is 'c'; the cast undoes the promotion to int.
        const char lower = static_cast<char>(upper - 'A' + 'a');
        SCOPED_TRACE(std::string(1, upper));
        EXPECT_TRUE(differ_only_in_case(std::string("id-") + upper, std::string("id-") + lower));
        EXPECT_TRUE(
            differ_only_in_case(std::string(1, lower) + "-id", std::string(1, upper) + "-id"));
        // Equal strings do not count: the predicate asks for a difference, and that difference
        // must be case alone.
        EXPECT_FALSE(differ_only_in_case(std::string(1, upper), std::string(1, upper)));
        EXPECT_FALSE(differ_only_in_case(std::string(1, lower), std::string(1, lower)));
    }
}

struct FoldCase {
    const char* name;
    std::string a;
    std::string b;
    // Despite the name, this is false for two identical ids, as the "identical" case shows.
    bool same_agent;
};

void PrintTo(const FoldCase& c, std::ostream* os) {
    *os << c.name;
}

class DifferOnlyInCaseTest : public ::testing::TestWithParam<FoldCase> {};

TEST_P(DifferOnlyInCaseTest, MatchesExpectation) {
    const FoldCase& c = GetParam();
    // Both orders are tried, so a table row need not be repeated with its ids swapped.
    EXPECT_EQ(differ_only_in_case(c.a, c.b), c.same_agent) << c.a << " / " << c.b;
    EXPECT_EQ(differ_only_in_case(c.b, c.a), c.same_agent) << c.b << " / " << c.a;
}

// The characters beside the letters are 32 apart as the two cases are ('@' and '`', '[' and '{'),
// so a range that folds one too many or one too few of them shows here.
INSTANTIATE_TEST_SUITE_P(Table, DifferOnlyInCaseTest,
                         ::testing::Values(FoldCase{"at_and_backtick", "a@", "a`", false},
                                           FoldCase{"bracket_and_brace", "a[", "a{", false},
                                           FoldCase{"a_and_backtick", "A", "`", false},
                                           FoldCase{"z_and_brace", "Z", "{", false},
                                           FoldCase{"at_and_a", "@", "a", false},
                                           FoldCase{"bracket_and_z", "[", "z", false},
                                           FoldCase{"mixed_word", "NewAgent", "nEWaGENT", true},
                                           FoldCase{"digits_and_marks_alike", "a-1_.Z", "A-1_.z",
                                                    true},
                                           FoldCase{"identical", "dorvik", "dorvik", false},
                                           FoldCase{"other_letter", "dorvik", "Dorvil", false},
                                           FoldCase{"other_length", "dorvik", "DORVIKS", false},
                                           FoldCase{"empty_and_letter", "", "a", false}),
                         testing::case_name<FoldCase>);

}  // namespace
}  // namespace quorl
