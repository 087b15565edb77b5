// Which agent identifiers may become path components.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "identifier.hpp"

namespace quorl {
namespace {

struct IdCase {
    std::string id;
    bool safe;
};

// Test names show the verdict and a printable form of the identifier.
void PrintTo(const IdCase& c, std::ostream* os) {
    *os << (c.safe ? "safe_" : "unsafe_");
    for (char ch : c.id.substr(0, 16)) {
        const bool plain =
            (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
        *os << (plain ? ch : '_');
    }
    *os << "_len" << c.id.size();
}

class IdentifierTest : public ::testing::TestWithParam<IdCase> {};

TEST_P(IdentifierTest, SafetyMatchesExpectation) {
    EXPECT_EQ(is_safe_identifier(GetParam().id), GetParam().safe) << "id: " << GetParam().id;
}

INSTANTIATE_TEST_SUITE_P(
    Table, IdentifierTest,
    ::testing::Values(IdCase{"dorvik", true}, IdCase{"ghost-src", true}, IdCase{"Agent_2.v1", true},
                      IdCase{"..hidden", true},
                      IdCase{std::string(max_identifier_length, 'a'), true}, IdCase{"..", false},
                      IdCase{".", false}, IdCase{"a/b", false}, IdCase{"../etc/passwd", false},
                      IdCase{"", false}, IdCase{std::string(max_identifier_length + 1, 'a'), false},
                      IdCase{"d\xc3\xb6rvik", false}, IdCase{"a\\b", false}, IdCase{"a b", false},
                      IdCase{std::string("a\0b", 3), false}, IdCase{"/abs", false},
                      IdCase{"a:b", false}, IdCase{"a\nb", false}));

}  // namespace
}  // namespace quorl
