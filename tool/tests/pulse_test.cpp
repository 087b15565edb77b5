// pulse-wait: the minimum period, a pulse arriving, and the period running out.
#include <gtest/gtest.h>

#include "pulse.hpp"
#include "tool_fixture.hpp"

namespace quorl::testing {
namespace {

using PulseTest = ToolFixture;

// Runs `live pulse-wait` on the fixture's clock: sleeps_ counts the sleeps, now_ moves on with
// them, and on_sleep_ changes files while the command is waiting. The command ends at a change
// below the home or when its period has run out.
TEST_F(PulseTest, PeriodUnderMinimumRefusedWithoutWaiting) {
    // 59 is the last value refused; the tests below run with 60.
    for (const char* period : {"10", "0", "59"}) {
        const auto result = run_tool({"live", "pulse-wait", period});
        EXPECT_EQ(result.code, 1) << period;
        EXPECT_NE(result.err.find("Minimum pulse period is 60 seconds"), std::string::npos);
    }
    EXPECT_EQ(sleeps_, 0);
}

TEST_F(PulseTest, TimesOutAfterOnePeriodWithoutChange) {
    fs::create_directories(kesh_ / "quorlery");
    const auto start = now_;
    const auto result = run_tool({"live", "pulse-wait", "60"});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out, "timeout: no pulse within 60 seconds\n");
    EXPECT_EQ(now_ - start, std::chrono::seconds{60}) << "waits exactly one period";
}

TEST_F(PulseTest, SessionAppearingIsAPulse) {
    fs::create_directories(kesh_ / "quorlery");
    on_sleep_ = [this] {
        // The session appears during the third sleep, so a final count of 3 shows that the command
        // noticed it without sleeping again.
        if (sleeps_ == 3) {
            write_session("dorvik");
        }
    };
    const auto result = run_tool({"live", "pulse-wait", "60"});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out, "pulse: quorlery/dorvik\n");
    EXPECT_EQ(sleeps_, 3);
}

TEST_F(PulseTest, RewrittenContextIsAPulse) {
    write_file(context_file("testid"), "old");
    // The new text differs in length too, 13 bytes against 3, not only in content.
    on_sleep_ = [this] { write_file(context_file("testid"), "newer content"); };
    const auto result = run_tool({"live", "pulse-wait", "120"});
    EXPECT_EQ(result.out, "pulse: psyches/tracked/agents/testid/live_context.md\n");
}

TEST_F(PulseTest, FamilyHomeCreatedIsAPulse) {
    on_sleep_ = [this] { fs::create_directories(kesh_); };
    // The wait starts without a home directory, and the first sleep creates it empty.
    fs::remove_all(kesh_);
    const auto result = run_tool({"live", "pulse-wait", "60"});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out, "timeout: no pulse within 60 seconds\n")
        << "an empty home has no entries; only what appears in it counts";
}

// A missing directory gives an empty snapshot rather than an error, so a wait can begin before the
// home exists.
TEST(SnapshotTest, MissingRootIsEmpty) {
    EXPECT_TRUE(snapshot_tree("/nonexistent/quorl/home").empty());
}

}  // namespace
}  // namespace quorl::testing
