// The files the pick-spec scenarios place in a sandbox, as texts; the scenarios write them with
// every write a required step.
#include "fixture_texts.hpp"

#include <fmt/format.h>

namespace golden {

std::string format_registry_timestamp(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    // Rounds down to whole seconds, also before 1970, where a cast would round up towards zero.
    // Then 90061 seconds split into day 1 and 3661 seconds, giving 1970-01-02T01:01:01Z.
    const auto seconds_since_epoch = floor<seconds>(time);
    const auto day = floor<days>(seconds_since_epoch);
    const year_month_day date{day};
    const hh_mm_ss clock{seconds_since_epoch - day};
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                       clock.hours().count(), clock.minutes().count(), clock.seconds().count());
}

std::string single_agent_registry_text() {
    return R"({"version":2,"ids":[{"id":"dorvik","last_active":"2026-05-10T14:00:00Z"}],"last_used":"dorvik"})";
}

// Activity times are relative to now: 120, 3 and 24 hours ago. The most recent agent, dorvik, is
// also last_used and stands second, so list order does not match recency.
std::string three_agent_registry_text(std::chrono::system_clock::time_point now) {
    using std::chrono::hours;
    return fmt::format(
        R"({{"version":2,"ids":[{{"id":"ririzidu","last_active":"{}"}},{{"id":"dorvik","last_active":"{}"}},{{"id":"zovidozi","last_active":"{}"}}],"last_used":"dorvik"}})",
        format_registry_timestamp(now - hours(120)), format_registry_timestamp(now - hours(3)),
        format_registry_timestamp(now - hours(24)));
}

// Only the pid varies. Doubled braces are fmt's escape for literal ones, so new JSON braces here
// must be doubled too.
std::string session_info_text(int pid) {
    return fmt::format(
        R"({{"quorl_id":"dorvik","started":"2026-05-10T14:00:00Z","mode":"test","pid":{},"session_id":"sess-1","state":"live","parent_pid":null,"parent_id":null,"agent_id":null,"cwd":null}})",
        pid);
}

}  // namespace golden
