// Unit tests of the pick-spec fixtures: their texts, and the files the scenarios write from them.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "failure_capture.hpp"
#include "fixture_texts.hpp"
#include "golden_live.hpp"
#include "scratch_files.hpp"

namespace golden {
namespace {

namespace fs = std::filesystem;

// The function takes no clock reading, so the document can be compared whole with one literal. Key
// order and the lack of spaces count as part of the expected text.
TEST(Fixtures, SingleAgentRegistryIsFixed) {
    EXPECT_EQ(
        single_agent_registry_text(),
        R"({"version":2,"ids":[{"id":"dorvik","last_active":"2026-05-10T14:00:00Z"}],"last_used":"dorvik"})");
}

std::chrono::system_clock::time_point utc(int y, unsigned m, unsigned d, int hh, int mm, int ss,
                                          int ms = 0) {
    using namespace std::chrono;
    // The sum has millisecond precision and converts without loss to the clock's own finer unit.
    return sys_days{year{y} / month{m} / day{d}} + hours{hh} + minutes{mm} + seconds{ss} +
           milliseconds{ms};
}

TEST(Fixtures, ThreeAgentRegistryDerivesTimesFromOneClockReading) {
    // The offsets are 5 days, 3 hours and 1 day, and the 700 ms are dropped: 14:00:00.700 less 3
    // hours is written as 11:00:00Z.
    EXPECT_EQ(
        three_agent_registry_text(utc(2026, 5, 10, 14, 0, 0, 700)),
        R"({"version":2,"ids":[{"id":"ririzidu","last_active":"2026-05-05T14:00:00Z"},{"id":"dorvik","last_active":"2026-05-10T11:00:00Z"},{"id":"zovidozi","last_active":"2026-05-09T14:00:00Z"}],"last_used":"dorvik"})");
    // Just after midnight the 3-hour timestamp falls on the previous day.
    EXPECT_EQ(
        three_agent_registry_text(utc(2026, 3, 1, 1, 30, 59, 999)),
        R"({"version":2,"ids":[{"id":"ririzidu","last_active":"2026-02-24T01:30:59Z"},{"id":"dorvik","last_active":"2026-02-28T22:30:59Z"},{"id":"zovidozi","last_active":"2026-02-28T01:30:59Z"}],"last_used":"dorvik"})");
    // Milliseconds are cut off, not rounded. Rounding 59.999 s up would carry through to
    // 2000-01-01.
    EXPECT_EQ(format_registry_timestamp(utc(1999, 12, 31, 23, 59, 59, 999)),
              "1999-12-31T23:59:59Z");
}

TEST(Fixtures, WritesRegistryAndSessionRecordFiles) {
    const TempRoot root;
    const fs::path repo = root.path() / "repo";
    write_three_agent_registry(root.path(), utc(2026, 5, 10, 14, 0, 0, 700));
    // The file was written from a reading with 700 ms and is compared with the whole second, which
    // gives the same text.
    EXPECT_EQ(read_all(repo / ".claude" / "LIVE_AGENT_IDS.json"),
              three_agent_registry_text(utc(2026, 5, 10, 14, 0, 0)));
    // This goes to the same path as the longer text before it, so a write that did not replace the
    // old content would leave a tail and fail.
    write_single_agent_registry(root.path());
    EXPECT_EQ(read_all(repo / ".claude" / "LIVE_AGENT_IDS.json"), single_agent_registry_text());

    write_session_record(root.path(), 4321);
    const fs::path session = root.path() / ".kesh" / "quorlery" / "dorvik";
    EXPECT_TRUE(fs::is_regular_file(session / "ready"));
    // The marker file must exist and hold no bytes.
    EXPECT_EQ(fs::file_size(session / "ready"), 0u);
    EXPECT_EQ(
        read_all(session / "info.json"),
        R"({"quorl_id":"dorvik","started":"2026-05-10T14:00:00Z","mode":"test","pid":4321,"session_id":"sess-1","state":"live","parent_pid":null,"parent_id":null,"agent_id":null,"cwd":null})");
}

TEST(Fixtures, UnwritableLocationIsARequiredStepFailure) {
    const TempRoot root;
    // A regular file takes the name of the directory, so the write fails whatever permissions the
    // test runs with.
    const fs::path blocker = root.path() / "repo";
    write_all(blocker, "a file where the directory should be");
    const auto message = failure_of([&] { write_single_agent_registry(root.path()); });
    ASSERT_TRUE(message.has_value());
    // Searching back from position 0 can match at the start alone. The error number and text after
    // the prefix differ between systems and stay unchecked.
    EXPECT_EQ(message->rfind("a required step returned an error: os error ", 0), 0u) << *message;
}

}  // namespace
}  // namespace golden
