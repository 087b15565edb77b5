// The cut of a test's output in the reports: start and end kept at character boundaries, what is
// left out said, and the styled parts kept in step with the text.
#include "driver/output_bound.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace runner {
namespace {

TEST(BoundOutput, KeepsTheStartAndTheEndAndMovesTheStyles) {
    std::string captured = "0123456789abcdefghij";
    std::vector<StyleSpan> styles = {
        {1, 3, TextStyle::removed}, {4, 12, TextStyle::highlight}, {17, 19, TextStyle::added}};
    bound_output(captured, styles, 10, "X_LIMIT");
    const std::string note =
        "\n[... 10 bytes of this test's output not shown; X_LIMIT sets the "
        "bound ...]\n";
    EXPECT_EQ(captured, "01234" + note + "fghij");
    ASSERT_EQ(styles.size(), 2U);
    EXPECT_EQ(captured.substr(styles[0].begin, styles[0].end - styles[0].begin), "12");
    EXPECT_EQ(captured.substr(styles[1].begin, styles[1].end - styles[1].begin), "hi");
}

TEST(BoundOutput, CutsBetweenCharactersAndLeavesShortOutputAlone) {
    // "é" is two bytes: neither half may split it.
    std::string accents = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";
    std::vector<StyleSpan> none;
    bound_output(accents, none, 5, "X");
    EXPECT_TRUE(accents.starts_with("\xC3\xA9\n[... 4 bytes")) << accents;
    EXPECT_TRUE(accents.ends_with("...]\n\xC3\xA9")) << accents;
    for (const std::size_t limit : {std::size_t{0}, std::size_t{8}, std::size_t{100}}) {
        std::string text = "12345678";
        bound_output(text, none, limit, "X");
        EXPECT_EQ(text, "12345678") << limit;
    }
}

}  // namespace
}  // namespace runner
