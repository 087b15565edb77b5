// Text forms of the reports: JSON escaping and floats, digit grouping, XML attributes, CDATA and
// the JUnit class-name rule.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "report/console_pieces.hpp"
#include "report/json_text.hpp"
#include "report/junit_formatter.hpp"
#include "report/xml_text.hpp"
#include "report_test_support.hpp"

namespace runner {
namespace {

using testing::case_label;

// Shared by the JSON, attribute and CDATA suites. The texts are std::string rather than C strings
// so that a row can hold a zero byte, as the "nul" row does by giving its length. Labels become
// test names, so within one suite they must be unique and use only letters, digits and
// underscores.
struct TextCase {
    std::string label;  // the case's name in test listings
    std::string input;
    std::string expected;
};

void PrintTo(const TextCase& c, std::ostream* out) {
    *out << c.label;
}

class JsonEscaping : public ::testing::TestWithParam<TextCase> {};

TEST_P(JsonEscaping, EscapesBytewise) {
    EXPECT_EQ(json_escaped(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, JsonEscaping,
    ::testing::Values(
        TextCase{"plain", "plain", "plain"}, TextCase{"empty", "", ""},
        TextCase{"quotes", "say \"hi\"", "say \\\"hi\\\""}, TextCase{"backslash", "a\\b", "a\\\\b"},
        TextCase{"short_escapes", "\b\t\n\f\r", "\\b\\t\\n\\f\\r"},
        TextCase{"nul", std::string("\x00", 1), "\\u0000"},
        TextCase{"other_controls", "\x01\x0b\x1b\x1f", "\\u0001\\u000b\\u001b\\u001f"},
        TextCase{"delete", "\x7f", "\\u007f"},
        TextCase{"mixed_escapes", "\"\t\x01", "\\\"\\t\\u0001"},
        // UTF-8 and even stray high bytes pass through whole.
        TextCase{"utf8", "caf\xC3\xA9 \xE2\x9C\x93", "caf\xC3\xA9 \xE2\x9C\x93"},
        TextCase{"stray_high_bytes", "\x80\xff", "\x80\xff"},
        TextCase{"windows_path", "tests\\golden_live.cpp", "tests\\\\golden_live.cpp"}),
    case_label<TextCase>);

struct FloatCase {
    const char* label;
    double value;
    const char* expected;
};

void PrintTo(const FloatCase& c, std::ostream* out) {
    *out << c.label << " (" << c.expected << ")";
}

class JsonFloat : public ::testing::TestWithParam<FloatCase> {};

// Checks two things: the exact text, and that parsing it gives back the identical double. The
// exact comparison is intended, because the shortest form must still lose nothing.
TEST_P(JsonFloat, ShortestFixedFormWithoutExponent) {
    const std::string text = json_float(GetParam().value);
    EXPECT_EQ(text, GetParam().expected);
    EXPECT_EQ(std::stod(text), GetParam().value);
}

// The extremes guard against exponents: 1e-9 is written with nine decimals and 1e21 with all 22
// digits. One third needs 16 decimals to read back as the same double, while 0.1 needs only one.
INSTANTIATE_TEST_SUITE_P(
    Values, JsonFloat,
    ::testing::Values(FloatCase{"whole", 2.0, "2"}, FloatCase{"zero", 0.0, "0"},
                      FloatCase{"quarter", 0.25, "0.25"}, FloatCase{"small", 0.0051, "0.0051"},
                      FloatCase{"tiny_without_exponent", 1e-9, "0.000000001"},
                      FloatCase{"huge_without_exponent", 1e21, "1000000000000000000000"},
                      FloatCase{"tenth_shortest", 0.1, "0.1"},
                      FloatCase{"three_decimals", 123.456, "123.456"},
                      FloatCase{"third_full_precision", 1.0 / 3.0, "0.3333333333333333"}),
    case_label<FloatCase>);

// Checked through json_float, so an inexact sum would show up as extra digits: 1'100'000'000 ns is
// 1 second plus 0.1 and must print as 1.1.
TEST(DurationSeconds, WholeSecondsPlusNanoseconds) {
    EXPECT_EQ(json_float(duration_seconds(Duration(5'100'000))), "0.0051");
    EXPECT_EQ(json_float(duration_seconds(Duration(2'000'000'000))), "2");
    EXPECT_EQ(json_float(duration_seconds(Duration(1'100'000'000))), "1.1");
}

struct GroupCase {
    const char* label;
    double value;
    const char* expected;
};

void PrintTo(const GroupCase& c, std::ostream* out) {
    *out << c.label << " (" << c.expected << ")";
}

class ThousandsGrouping : public ::testing::TestWithParam<GroupCase> {};

TEST_P(ThousandsGrouping, GroupsOfThreeWithTwoDecimals) {
    EXPECT_EQ(group_thousands(GetParam().value), GetParam().expected);
}

// Rounding has to happen before grouping. 1999.999 first becomes 2000.00 and then 2,000.00;
// grouping the whole part first would keep the 1. Groups after the first keep their zeros, so
// 1001.5 gives 1,001.50 and not 1,1.50.
INSTANTIATE_TEST_SUITE_P(
    Values, ThousandsGrouping,
    ::testing::Values(GroupCase{"millions", 1234567.891, "1,234,567.89"},
                      GroupCase{"below_a_thousand", 12.5, "12.50"},
                      GroupCase{"one_thousand", 1000, "1,000.00"}, GroupCase{"zero", 0, "0.00"},
                      GroupCase{"rounds_down", 999.994, "999.99"},
                      GroupCase{"zeros_inside_a_group", 1001.5, "1,001.50"},
                      GroupCase{"one_million", 1000000, "1,000,000.00"},
                      GroupCase{"trillions", 1234567890123.0, "1,234,567,890,123.00"},
                      // The carry of the rounding reaches the groups.
                      GroupCase{"carry_into_the_groups", 1999.999, "2,000.00"}),
    case_label<GroupCase>);

// The number after +/- is max minus min, here 1012.5 - 1000 = 12.50, and not half of that spread.
// The median's 12 characters are padded with two spaces to 14, which lines up the results of
// several benches. The same samples are printed twice, so setting mb_per_second accounts for the
// whole difference.
TEST(BenchSamplesText, RightAlignsTheMedianAndAddsThroughputOnlyWhenMeasured) {
    BenchSamples samples;
    samples.median = 1234567.891;
    samples.min = 1000;
    samples.max = 1012.5;
    EXPECT_EQ(bench_samples_text(samples), "  1,234,567.89 ns/iter (+/- 12.50)");
    samples.mb_per_second = 350;
    EXPECT_EQ(bench_samples_text(samples), "  1,234,567.89 ns/iter (+/- 12.50) = 350 MB/s");
}

class XmlAttribute : public ::testing::TestWithParam<TextCase> {};

TEST_P(XmlAttribute, EscapesForADoubleQuotedValueOnOneLine) {
    EXPECT_EQ(xml_attribute(GetParam().input), GetParam().expected);
}

// Line feeds, tabs and carriage returns must be character references, because an XML parser turns
// raw ones in an attribute into spaces. The apostrophe and the greater-than sign may stay, as the
// value stands in double quotes. ESC and the stray byte 0xff both become U+FFFD, the bytes EF BF
// BD.
INSTANTIATE_TEST_SUITE_P(
    Values, XmlAttribute,
    ::testing::Values(TextCase{"plain", "integration", "integration"},
                      TextCase{"markup", "a & b < c > d", "a &amp; b &lt; c > d"},
                      TextCase{"quotes", "say \"hi\" it's", "say &quot;hi&quot; it's"},
                      TextCase{"line_feed", "line one\nline two", "line one&#xA;line two"},
                      TextCase{"tab_and_carriage_return", "tab\tcr\r", "tab&#x9;cr&#xD;"},
                      TextCase{"utf8", "caf\xC3\xA9", "caf\xC3\xA9"},
                      // Not representable in XML 1.0 at all, so replaced rather than written.
                      TextCase{"escape_character", "esc\x1b[0m", "esc\xEF\xBF\xBD[0m"},
                      TextCase{"invalid_utf8", "bad \xff", "bad \xEF\xBF\xBD"}),
    case_label<TextCase>);

class CdataText : public ::testing::TestWithParam<TextCase> {};

TEST_P(CdataText, AppliesTheStepsInOrder) {
    EXPECT_EQ(xml_cdata(GetParam().input), GetParam().expected);
}

// A line feed closes the section, stands outside as a reference and opens a new section. For two
// line feeds in a row this leaves an empty section between the references, which is dropped, as
// the "blank_line" row shows. A section end inside the text is split after its two brackets, since
// it would otherwise close the section early, and a processing instruction start is split between
// its two characters. The "every_step" row combines these to show that one step does not spoil the
// marks another has added.
INSTANTIATE_TEST_SUITE_P(
    Steps, CdataText,
    ::testing::Values(
        TextCase{"empty", "", "<![CDATA[]]>"}, TextCase{"plain", "abc", "<![CDATA[abc]]>"},
        // Removal of empty sections comes before the wrapping, so the wrapping's own stays.
        TextCase{"final_line_feed", "a\n", "<![CDATA[a]]>&#xA;<![CDATA[]]>"},
        TextCase{"only_a_line_feed", "\n", "<![CDATA[]]>&#xA;<![CDATA[]]>"},
        TextCase{"two_lines", "a\nb", "<![CDATA[a]]>&#xA;<![CDATA[b]]>"},
        TextCase{"blank_line", "a\n\nb", "<![CDATA[a]]>&#xA;&#xA;<![CDATA[b]]>"},
        TextCase{"section_end", "x]]>y", "<![CDATA[x]]]]><![CDATA[>y]]>"},
        TextCase{"processing_instruction", "<?xml?>", "<![CDATA[<]]><![CDATA[?xml?>]]>"},
        TextCase{"every_step", "]]>\n<?",
                 "<![CDATA[]]]]><![CDATA[>]]>&#xA;<![CDATA[<]]><![CDATA[?]]>"},
        TextCase{"invalid_utf8", "bad \xff", "<![CDATA[bad \xEF\xBF\xBD]]>"},
        TextCase{"escape_character", "\x1b[31mred", "<![CDATA[\xEF\xBF\xBD[31mred]]>"}),
    case_label<TextCase>);

// One row: a test's full name and kind, then the class and test name expected in the JUnit report.
// The order counts, as rows are filled by position and three of the fields are plain C strings
// that could be swapped unnoticed.
struct NamesCase {
    const char* label;
    const char* name;
    TestKind kind;
    const char* class_name;
    const char* test_name;
};

void PrintTo(const NamesCase& c, std::ostream* out) {
    *out << c.label;
}

class JunitNamesRule : public ::testing::TestWithParam<NamesCase> {};

// The kind alone picks the rule; make_entry supplies the same fixed source path for every row, so
// the class name cannot come from there.
TEST_P(JunitNamesRule, SplitsByTestKind) {
    const NamesCase& c = GetParam();
    const TestEntry entry = testing::make_entry(c.name, c.kind);
    const JunitNames names = junit_names(entry);
    EXPECT_EQ(names.class_name, c.class_name);
    EXPECT_EQ(names.name, c.test_name);
}

// Unit names split at the last "::", so shuffle::tests::same_seed gives shuffle::tests and
// same_seed; without a separator the class is root. Integration names are never split, even when
// they contain "::". Doc examples split at " - " and both halves are trimmed, but only if there
// are exactly two parts: "one - two - three" keeps its whole name under the class unknown, just as
// an unspecified kind does.
INSTANTIATE_TEST_SUITE_P(
    Kinds, JunitNamesRule,
    ::testing::Values(NamesCase{"integration", "golden_list_empty", TestKind::integration,
                                "integration", "golden_list_empty"},
                      NamesCase{"integration_with_path", "a::b::c", TestKind::integration,
                                "integration", "a::b::c"},
                      NamesCase{"unit_in_module", "shuffle::tests::same_seed", TestKind::unit,
                                "shuffle::tests", "same_seed"},
                      NamesCase{"unit_at_root", "alone", TestKind::unit, "root", "alone"},
                      NamesCase{"doc_example", "src/lib.cpp - parse (line 12)",
                                TestKind::doc_example, "src/lib.cpp", "parse (line 12)"},
                      NamesCase{"doc_example_padded", "  padded  -  both  ", TestKind::doc_example,
                                "padded", "both"},
                      NamesCase{"doc_example_two_separators", "one - two - three",
                                TestKind::doc_example, "unknown", "one - two - three"},
                      NamesCase{"unspecified_kind", "whatever", TestKind::unspecified, "unknown",
                                "whatever"}),
    case_label<NamesCase>);

}  // namespace
}  // namespace runner
