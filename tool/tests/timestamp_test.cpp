// Registry timestamps and the wording of ages.
#include <gtest/gtest.h>

#include "timestamp.hpp"

namespace quorl {
namespace {

using namespace std::chrono;

TEST(TimestampTest, FormatDropsFractionAndUsesUtc) {
    const auto time = sys_days{2026y / May / 10} + 14h + 700ms;
    EXPECT_EQ(format_timestamp(time), "2026-05-10T14:00:00Z");
    EXPECT_EQ(format_timestamp(time - 3h), "2026-05-10T11:00:00Z");
    EXPECT_EQ(format_timestamp(sys_days{2026y / May / 10} + 1h - 3h), "2026-05-09T22:00:00Z");
}

TEST(TimestampTest, ParseRoundTrips) {
    const auto parsed = parse_timestamp("2026-05-10T14:00:00Z");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, sys_days{2026y / May / 10} + 14h);
    EXPECT_EQ(format_timestamp(*parsed), "2026-05-10T14:00:00Z");
}

class TimestampRejectTest : public ::testing::TestWithParam<const char*> {};

TEST_P(TimestampRejectTest, Rejected) {
    EXPECT_FALSE(parse_timestamp(GetParam()).has_value());
}

INSTANTIATE_TEST_SUITE_P(Malformed, TimestampRejectTest,
                         ::testing::Values("", "2026-05-10", "2026-05-10T14:00:00",
                                           "2026-05-10 14:00:00Z", "2026-05-10T14:00:00.5Z",
                                           "2026-02-30T14:00:00Z", "2026-13-01T00:00:00Z",
                                           "2026-05-10T24:00:00Z", "2026-05-10T14:60:00Z",
                                           "2026-05-10T14:00:60Z", "+026-05-10T14:00:00Z",
                                           "2026-05-10T14:00:00z"));

struct AgeCase {
    seconds age;
    const char* text;
};

void PrintTo(const AgeCase& c, std::ostream* os) {
    *os << c.age.count() << "s";
}

class AgeTest : public ::testing::TestWithParam<AgeCase> {};

TEST_P(AgeTest, Wording) {
    const auto now = sys_days{2026y / May / 10} + 14h + 300ms;
    const auto then = floor<seconds>(now) - GetParam().age;
    EXPECT_EQ(describe_age(then, now), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AgeTest,
    ::testing::Values(AgeCase{0s, "0 seconds ago"}, AgeCase{1s, "1 second ago"},
                      AgeCase{59s, "59 seconds ago"}, AgeCase{60s, "1 minute ago"},
                      AgeCase{3599s, "59 minutes ago"}, AgeCase{3h, "3 hours ago"},
                      AgeCase{3h + 2s, "3 hours ago"}, AgeCase{24h, "1 day ago"},
                      AgeCase{120h, "5 days ago"},
                      // A clock behind the record still reads as an age.
                      AgeCase{-5h, "0 seconds ago"}));

}  // namespace
}  // namespace quorl
