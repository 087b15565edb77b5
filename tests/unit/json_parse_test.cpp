// Unit tests of reading exactly one JSON value, with the location of whatever stopped it.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "json_parse.hpp"

namespace golden {
namespace {

using nlohmann::ordered_json;

struct ParseCase {
    std::string text;
    std::string plain;  // empty when the text parses
};

TEST(JsonParse, AcceptsOneValueAndLocatesErrors) {
    const std::vector<ParseCase> cases = {
        {"\n\n{\"a\":1}\n", ""},
        {"\u00a0[1]\u3000", ""},
        {"",
         "syntax error while parsing value - unexpected end of input; expected '[', '{', or a "
         "literal at line 1 column 1"},
        {"{} {}",
         "syntax error while parsing value - unexpected '{'; expected end of input at line 1 "
         "column 4"},
        {"{\n\"a\":\n}",
         "syntax error while parsing value - unexpected '}'; expected '[', '{', or a literal at "
         "line 3 column 1"},
        {"\"\xef\xbf\xbd\"", ""},
        // A replacement character outside a string is an error, and the message stays text.
        {"\xef\xbf\xbd",
         "syntax error while parsing value - invalid BOM; must be 0xEF 0xBB 0xBF if given; last "
         "read: '\ufffd' at line 1 column 2"},
        {"[1,\n \xef\xbf\xbd]",
         "syntax error while parsing value - invalid literal; last read: '1,<U+000A> \ufffd' at "
         "line 2 column "
         "2"},
        // A number beyond the range of a double is a parse error too, not an escaping exception.
        {"[1,\n 1e999]", "number overflow parsing '1e999' at line 2 column 6"},
        {"-1e400", "number overflow parsing '-1e400' at line 1 column 6"},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parse_single_json(c.text);
        if (c.plain.empty()) {
            EXPECT_TRUE(std::holds_alternative<ordered_json>(parsed));
        } else {
            ASSERT_TRUE(std::holds_alternative<JsonParseError>(parsed));
            EXPECT_EQ(std::get<JsonParseError>(parsed).plain(), c.plain);
        }
    }
    const JsonParseError error{"bad \"thing\"", 2, 7};
    EXPECT_EQ(error.diagnostic(), R"(Error("bad \"thing\"", line: 2, column: 7))");
}

}  // namespace
}  // namespace golden
