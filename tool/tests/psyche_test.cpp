// Stored context: listing, printing and clearing.
#include <gtest/gtest.h>

#include "tool_fixture.hpp"

namespace quorl::testing {
namespace {

using PsycheTest = ToolFixture;

// Runs list-psyches, psyche-download and clear-psyche on context files that the tests place under
// psyches/tracked/agents in the fixture's home. Stored data goes to stdout, hints and refusals to
// stderr, so the tests compare the two streams separately and then look at what is left on disk.
TEST_F(PsycheTest, ListWithNothingTrackedGivesHint) {
    const auto result = run_tool({"live", "list-psyches"});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "No psyche agents.\n");
}

TEST_F(PsycheTest, ListShowsOnlyAgentsWithStoredContextSorted) {
    // Written in reverse order, so that the sorted output cannot simply be the order of creation.
    write_file(context_file("zeta"), "z");
    write_file(context_file("alpha"), "a");
    // An agent directory without a context file, and next a plain file among the directories;
    // neither may be listed.
    fs::create_directories(context_file("empty-dir").parent_path());
    write_file(kesh_ / "psyches" / "tracked" / "agents" / "stray.txt", "not an agent");
    const auto result = run_tool({"live", "list-psyches"});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out, "alpha\nzeta\n");
    EXPECT_EQ(result.err, "");
}

TEST_F(PsycheTest, DownloadPrintsStoredBytesUnchanged) {
    // The "\r\n" shows a newline translation and the byte 0xff, which is not valid UTF-8, shows a
    // re-encoding, if either took place.
    const std::string content = "test context\r\nline two\xff";
    write_file(context_file("testid"), content);
    const auto result = run_tool({"live", "psyche-download", "testid"});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out, content);
}

TEST_F(PsycheTest, DownloadWithoutContextRefuses) {
    const auto result = run_tool({"live", "psyche-download", "testid"});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "NO-CONTEXT:testid\n");
}

TEST_F(PsycheTest, UnsafeIdentifiersNeverReachTheFilesystem) {
    // A file the traversal would reach if the identifier were joined unchecked.
    write_file(kesh_ / "psyches" / "tracked" / "live_context.md", "outside");
    for (const char* sub : {"psyche-download", "clear-psyche"}) {
        const auto result = run_tool({"live", sub, ".."});
        EXPECT_EQ(result.code, 1) << sub;
        EXPECT_EQ(result.out, "") << sub;
        EXPECT_EQ(result.err, "INVALID_ID:..\n") << sub;
    }
    // From the agents directory ".." leads to tracked, so a clear that joined the identifier
    // unchecked would have removed this file.
    EXPECT_EQ(read_file(kesh_ / "psyches" / "tracked" / "live_context.md"), "outside");
}

TEST_F(PsycheTest, ClearRemovesContextAndLeavesOtherAgents) {
    write_file(context_file("testid"), "gone soon");
    write_file(context_file("keep"), "stays");
    const auto result = run_tool({"live", "clear-psyche", "testid"});
    EXPECT_EQ(result.code, 0);
    EXPECT_FALSE(fs::exists(context_file("testid")));
    // The agent's directory goes as well once the context was the only thing in it.
    EXPECT_FALSE(fs::exists(context_file("testid").parent_path()));
    EXPECT_EQ(read_file(context_file("keep")), "stays");
    EXPECT_EQ(run_tool({"live", "psyche-download", "testid"}).code, 1);
}

TEST_F(PsycheTest, ClearKeepsOtherFilesOfTheAgent) {
    write_file(context_file("testid"), "context");
    // A file beside the context must survive, and with it the directory.
    write_file(context_file("testid").parent_path() / "notes.md", "mine");
    EXPECT_EQ(run_tool({"live", "clear-psyche", "testid"}).code, 0);
    EXPECT_EQ(read_file(context_file("testid").parent_path() / "notes.md"), "mine");
}

TEST_F(PsycheTest, ClearWithNothingStoredIsNotAnError) {
    const auto result = run_tool({"live", "clear-psyche", "testid"});
    // Clearing twice is therefore harmless to a script that checks the exit code.
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out, "");
}

}  // namespace
}  // namespace quorl::testing
