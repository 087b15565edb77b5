// UTC timestamp formatting, strict parsing and age wording.
#include "timestamp.hpp"

#include <fmt/format.h>

namespace quorl {
namespace {

// Has no bounds check of its own: pos + count must lie within the text, which parse_timestamp
// ensures by testing the length first. Signs and spaces are refused, and with at most four digits
// the value cannot overflow.
std::optional<int> digits(std::string_view text, std::size_t pos, std::size_t count) {
    int value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

std::string format_timestamp(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    // Rounds down, not towards zero, so times before 1970 work too: half a second before the epoch
    // becomes second -1, hence 1969-12-31 and 23:59:59, never a negative clock.
    const auto secs = floor<seconds>(time);
    const auto day = floor<days>(secs);
    const year_month_day date{day};
    const hh_mm_ss clock{secs - day};
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                       clock.hours().count(), clock.minutes().count(), clock.seconds().count());
}

std::optional<Seconds> parse_timestamp(std::string_view text) {
    using namespace std::chrono;
    // The length test must stay first, as it guards the indexing after it.
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':' || text[19] != 'Z') {
        return std::nullopt;
    }
    const auto y = digits(text, 0, 4);
    const auto mo = digits(text, 5, 2);
    const auto d = digits(text, 8, 2);
    const auto h = digits(text, 11, 2);
    const auto mi = digits(text, 14, 2);
    const auto s = digits(text, 17, 2);
    // A leap second written as :60 is refused.
    if (!y || !mo || !d || !h || !mi || !s || *h > 23 || *mi > 59 || *s > 59) {
        return std::nullopt;
    }
    const year_month_day date{year{*y}, month{static_cast<unsigned>(*mo)},
                              day{static_cast<unsigned>(*d)}};
    // Catches what the digits alone cannot, such as month 13 or 2026-02-30.
    if (!date.ok()) {
        return std::nullopt;
    }
    return sys_days{date} + hours{*h} + minutes{*mi} + seconds{*s};
}

std::string describe_age(Seconds then, std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    auto age = floor<seconds>(now) - then;
    if (age < seconds{0}) {
        age = seconds{0};
    }
    const auto count = age.count();
    // Integer division keeps only whole units, so an age is never overstated: 3599 seconds give 59
    // minutes, 7199 give 1 hour and 86400 give 1 day.
    const auto [amount, unit] = count < 60      ? std::pair{count, "second"}
                                : count < 3600  ? std::pair{count / 60, "minute"}
                                : count < 86400 ? std::pair{count / 3600, "hour"}
                                                : std::pair{count / 86400, "day"};
    return fmt::format("{} {}{} ago", amount, unit, amount == 1 ? "" : "s");
}

}  // namespace quorl
