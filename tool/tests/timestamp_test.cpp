// Registry timestamps and the wording of ages.
#include <gtest/gtest.h>

#include "case_name.hpp"
#include "timestamp.hpp"

namespace quorl {
namespace {

using namespace std::chrono;

// Checks the conversion between time points and the registry's text form in both directions, and
// the wording of ages. The functions get their times as arguments, so the tests use fixed dates
// and need no clock. Parsing takes only the form that formatting produces, and the reject table
// lists near misses of it.
TEST(TimestampTest, FormatDropsFractionAndUsesUtc) {
    // The 700 ms must be cut off, not rounded up to 14:00:01.
    const auto time = sys_days{2026y / May / 10} + 14h + 700ms;
    EXPECT_EQ(format_timestamp(time), "2026-05-10T14:00:00Z");
    EXPECT_EQ(format_timestamp(time - 3h), "2026-05-10T11:00:00Z");
    // 01:00 less three hours crosses midnight, so the date has to step back as well.
    EXPECT_EQ(format_timestamp(sys_days{2026y / May / 10} + 1h - 3h), "2026-05-09T22:00:00Z");
}

TEST(TimestampTest, ParseRoundTrips) {
    const auto parsed = parse_timestamp("2026-05-10T14:00:00Z");
    // Stops the test here, because dereferencing an empty optional below would be undefined.
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, sys_days{2026y / May / 10} + 14h);
    EXPECT_EQ(format_timestamp(*parsed), "2026-05-10T14:00:00Z");
}

struct Malformed {
    const char* name;
    const char* text;
};

void PrintTo(const Malformed& c, std::ostream* os) {
    *os << c.name;
}

class TimestampRejectTest : public ::testing::TestWithParam<Malformed> {};

TEST_P(TimestampRejectTest, Rejected) {
    EXPECT_FALSE(parse_timestamp(GetParam().text).has_value());
}

// In "february_30" each field is within its own range, so only a check against the calendar
// rejects it. "signed_year" has the full 20 characters, so a length check would let it through,
// and a number reader that accepts signs would take "+026" as 26.
INSTANTIATE_TEST_SUITE_P(Table, TimestampRejectTest,
                         ::testing::Values(Malformed{"empty", ""},
                                           Malformed{"date_only", "2026-05-10"},
                                           Malformed{"no_zone", "2026-05-10T14:00:00"},
                                           Malformed{"space_separator", "2026-05-10 14:00:00Z"},
                                           Malformed{"fraction", "2026-05-10T14:00:00.5Z"},
                                           Malformed{"february_30", "2026-02-30T14:00:00Z"},
                                           Malformed{"month_13", "2026-13-01T00:00:00Z"},
                                           Malformed{"hour_24", "2026-05-10T24:00:00Z"},
                                           Malformed{"minute_60", "2026-05-10T14:60:00Z"},
                                           Malformed{"second_60", "2026-05-10T14:00:60Z"},
                                           Malformed{"signed_year", "+026-05-10T14:00:00Z"},
                                           Malformed{"lower_case_zone", "2026-05-10T14:00:00z"}),
                         testing::case_name<Malformed>);

struct AgeCase {
    const char* name;
    // How far the record lies before now; a negative value puts it in the future.
    seconds age;
    const char* text;
};

void PrintTo(const AgeCase& c, std::ostream* os) {
    *os << c.name;
}

class AgeTest : public ::testing::TestWithParam<AgeCase> {};

TEST_P(AgeTest, Wording) {
    // now carries a fraction while then is a whole second, as registry times are. The real
    // difference is thus 300 ms more than the row says: 59s becomes 59.3 s and must still read "59
    // seconds ago".
    const auto now = sys_days{2026y / May / 10} + 14h + 300ms;
    const auto then = floor<seconds>(now) - GetParam().age;
    EXPECT_EQ(describe_age(then, now), GetParam().text);
}

// The largest whole unit is used and the rest dropped: 3599s is 59 minutes and 59 seconds and
// gives "59 minutes ago", and 120h gives 5 days. The rows with exactly one second, minute and day
// check the singular.
INSTANTIATE_TEST_SUITE_P(Table, AgeTest,
                         ::testing::Values(AgeCase{"now", 0s, "0 seconds ago"},
                                           AgeCase{"one_second", 1s, "1 second ago"},
                                           AgeCase{"under_a_minute", 59s, "59 seconds ago"},
                                           AgeCase{"one_minute", 60s, "1 minute ago"},
                                           AgeCase{"under_an_hour", 3599s, "59 minutes ago"},
                                           AgeCase{"hours", 3h, "3 hours ago"},
                                           AgeCase{"hours_and_seconds", 3h + 2s, "3 hours ago"},
                                           AgeCase{"one_day", 24h, "1 day ago"},
                                           AgeCase{"days", 120h, "5 days ago"},
                                           // A clock behind the record still reads as an age.
                                           AgeCase{"clock_behind", -5h, "0 seconds ago"}),
                         testing::case_name<AgeCase>);

}  // namespace
}  // namespace quorl
