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

struct TextCase {
    std::string input;
    std::string expected;
};

// Short case names in test listings.
void PrintTo(const TextCase& c, std::ostream* out) {
    *out << c.expected.size() << " bytes out";
}

class JsonEscaping : public ::testing::TestWithParam<TextCase> {};

TEST_P(JsonEscaping, EscapesBytewise) {
    EXPECT_EQ(json_escaped(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, JsonEscaping,
    ::testing::Values(TextCase{"plain", "plain"}, TextCase{"", ""},
                      TextCase{"say \"hi\"", "say \\\"hi\\\""}, TextCase{"a\\b", "a\\\\b"},
                      TextCase{"\b\t\n\f\r", "\\b\\t\\n\\f\\r"},
                      TextCase{std::string("\x00", 1), "\\u0000"},
                      TextCase{"\x01\x0b\x1b\x1f", "\\u0001\\u000b\\u001b\\u001f"},
                      TextCase{"\x7f", "\\u007f"}, TextCase{"\"\t\x01", "\\\"\\t\\u0001"},
                      // UTF-8 and even stray high bytes pass through whole.
                      TextCase{"caf\xC3\xA9 \xE2\x9C\x93", "caf\xC3\xA9 \xE2\x9C\x93"},
                      TextCase{"\x80\xff", "\x80\xff"},
                      TextCase{"tests\\golden_live.cpp", "tests\\\\golden_live.cpp"}));

struct FloatCase {
    double value;
    const char* expected;
};

void PrintTo(const FloatCase& c, std::ostream* out) {
    *out << c.expected;
}

class JsonFloat : public ::testing::TestWithParam<FloatCase> {};

TEST_P(JsonFloat, ShortestFixedFormWithoutExponent) {
    const std::string text = json_float(GetParam().value);
    EXPECT_EQ(text, GetParam().expected);
    EXPECT_EQ(std::stod(text), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Values, JsonFloat,
                         ::testing::Values(FloatCase{2.0, "2"}, FloatCase{0.0, "0"},
                                           FloatCase{0.25, "0.25"}, FloatCase{0.0051, "0.0051"},
                                           FloatCase{1e-9, "0.000000001"},
                                           FloatCase{1e21, "1000000000000000000000"},
                                           FloatCase{0.1, "0.1"}, FloatCase{123.456, "123.456"},
                                           FloatCase{1.0 / 3.0, "0.3333333333333333"}));

TEST(DurationSeconds, WholeSecondsPlusNanoseconds) {
    EXPECT_EQ(json_float(duration_seconds(Duration(5'100'000))), "0.0051");
    EXPECT_EQ(json_float(duration_seconds(Duration(2'000'000'000))), "2");
    EXPECT_EQ(json_float(duration_seconds(Duration(1'100'000'000))), "1.1");
}

struct GroupCase {
    double value;
    const char* expected;
};

void PrintTo(const GroupCase& c, std::ostream* out) {
    *out << c.expected;
}

class ThousandsGrouping : public ::testing::TestWithParam<GroupCase> {};

TEST_P(ThousandsGrouping, GroupsOfThreeWithTwoDecimals) {
    EXPECT_EQ(group_thousands(GetParam().value), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, ThousandsGrouping,
                         ::testing::Values(GroupCase{1234567.891, "1,234,567.89"},
                                           GroupCase{12.5, "12.50"}, GroupCase{1000, "1,000.00"},
                                           GroupCase{0, "0.00"}, GroupCase{999.994, "999.99"},
                                           GroupCase{1001.5, "1,001.50"},
                                           GroupCase{1000000, "1,000,000.00"},
                                           GroupCase{1234567890123.0, "1,234,567,890,123.00"},
                                           // The carry of the rounding reaches the groups.
                                           GroupCase{1999.999, "2,000.00"}));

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

INSTANTIATE_TEST_SUITE_P(
    Values, XmlAttribute,
    ::testing::Values(
        TextCase{"integration", "integration"}, TextCase{"a & b < c > d", "a &amp; b &lt; c > d"},
        TextCase{"say \"hi\" it's", "say &quot;hi&quot; it's"},
        TextCase{"line one\nline two", "line one&#xA;line two"},
        TextCase{"tab\tcr\r", "tab&#x9;cr&#xD;"}, TextCase{"caf\xC3\xA9", "caf\xC3\xA9"},
        // Not representable in XML 1.0 at all, so replaced rather than written.
        TextCase{"esc\x1b[0m", "esc\xEF\xBF\xBD[0m"}, TextCase{"bad \xff", "bad \xEF\xBF\xBD"}));

class CdataText : public ::testing::TestWithParam<TextCase> {};

TEST_P(CdataText, AppliesTheStepsInOrder) {
    EXPECT_EQ(xml_cdata(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, CdataText,
    ::testing::Values(
        TextCase{"", "<![CDATA[]]>"}, TextCase{"abc", "<![CDATA[abc]]>"},
        // Removal of empty sections comes before the wrapping, so the wrapping's own stays.
        TextCase{"a\n", "<![CDATA[a]]>&#xA;<![CDATA[]]>"},
        TextCase{"\n", "<![CDATA[]]>&#xA;<![CDATA[]]>"},
        TextCase{"a\nb", "<![CDATA[a]]>&#xA;<![CDATA[b]]>"},
        TextCase{"a\n\nb", "<![CDATA[a]]>&#xA;&#xA;<![CDATA[b]]>"},
        TextCase{"x]]>y", "<![CDATA[x]]]]><![CDATA[>y]]>"},
        TextCase{"<?xml?>", "<![CDATA[<]]><![CDATA[?xml?>]]>"},
        TextCase{"]]>\n<?", "<![CDATA[]]]]><![CDATA[>]]>&#xA;<![CDATA[<]]><![CDATA[?]]>"},
        TextCase{"bad \xff", "<![CDATA[bad \xEF\xBF\xBD]]>"},
        TextCase{"\x1b[31mred", "<![CDATA[\xEF\xBF\xBD[31mred]]>"}));

struct NamesCase {
    const char* name;
    TestKind kind;
    const char* class_name;
    const char* test_name;
};

class JunitNamesRule : public ::testing::TestWithParam<NamesCase> {};

TEST_P(JunitNamesRule, SplitsByTestKind) {
    const NamesCase& c = GetParam();
    const TestEntry entry = testing::make_entry(c.name, c.kind);
    const JunitNames names = junit_names(entry);
    EXPECT_EQ(names.class_name, c.class_name);
    EXPECT_EQ(names.name, c.test_name);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, JunitNamesRule,
    ::testing::Values(
        NamesCase{"golden_list_empty", TestKind::integration, "integration", "golden_list_empty"},
        NamesCase{"a::b::c", TestKind::integration, "integration", "a::b::c"},
        NamesCase{"shuffle::tests::same_seed", TestKind::unit, "shuffle::tests", "same_seed"},
        NamesCase{"alone", TestKind::unit, "root", "alone"},
        NamesCase{"src/lib.cpp - parse (line 12)", TestKind::doc_example, "src/lib.cpp",
                  "parse (line 12)"},
        NamesCase{"  padded  -  both  ", TestKind::doc_example, "padded", "both"},
        NamesCase{"one - two - three", TestKind::doc_example, "unknown", "one - two - three"},
        NamesCase{"whatever", TestKind::unspecified, "unknown", "whatever"}));

}  // namespace
}  // namespace runner
