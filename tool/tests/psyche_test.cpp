// Stored context: listing, printing and clearing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.hpp"
#include "tool_fixture.hpp"

namespace quorl::testing {
namespace {

using PsycheTest = ToolFixture;

// These tests run the `live` subcommands that list, print and clear the context files kept per
// agent, and compare exit code, stdout and stderr with exact text. Each test writes its files
// through the fixture first, then runs the tool and, where it matters, looks at the disk again.
// Data goes to stdout, while hints and refusals go to stderr. A refusal exits with 1, but having
// nothing to list or clear is a success.
TEST_F(PsycheTest, ListWithNothingTrackedGivesHint) {
    const auto result = run_tool({"live", "list-psyches"});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "No psyche agents.\n");
}

TEST_F(PsycheTest, ListShowsOnlyAgentsWithStoredContextSorted) {
    // Written in reverse order, so the sorted output cannot come from the order of creation.
    write_file(context_file("zeta"), "z");
    write_file(context_file("alpha"), "a");
    // Neither a directory without a context file nor a plain file beside the agent directories
    // counts as an agent.
    fs::create_directories(context_file("empty-dir").parent_path());
    write_file(kesh_ / "psyches" / "tracked" / "agents" / "stray.txt", "not an agent");
    const auto result = run_tool({"live", "list-psyches"});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out, "alpha\nzeta\n");
    EXPECT_EQ(result.err, "");
}

TEST_F(PsycheTest, DownloadPrintsStoredBytesUnchanged) {
    // The carriage return, the byte 0xFF, which is never valid UTF-8, and the missing final
    // newline would each reveal a text conversion on the way out.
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
    // From the agents directory `..` leads to tracked, where the file above lies. Both the reading
    // and the removing command must refuse before touching it.
    for (const char* sub : {"psyche-download", "clear-psyche"}) {
        const auto result = run_tool({"live", sub, ".."});
        EXPECT_EQ(result.code, 1) << sub;
        EXPECT_EQ(result.out, "") << sub;
        EXPECT_EQ(result.err, "INVALID_ID:..\n") << sub;
    }
    EXPECT_EQ(read_file(kesh_ / "psyches" / "tracked" / "live_context.md"), "outside");
}

TEST_F(PsycheTest, ClearRemovesContextAndLeavesOtherAgents) {
    write_file(context_file("testid"), "gone soon");
    write_file(context_file("keep"), "stays");
    const auto result = run_tool({"live", "clear-psyche", "testid"});
    EXPECT_EQ(result.code, 0);
    EXPECT_FALSE(fs::exists(context_file("testid")));
    // The agent's directory goes too once nothing is left in it; the next test covers a directory
    // that still holds another file.
    EXPECT_FALSE(fs::exists(context_file("testid").parent_path()));
    EXPECT_EQ(read_file(context_file("keep")), "stays");
    EXPECT_EQ(run_tool({"live", "psyche-download", "testid"}).code, 1);
}

TEST_F(PsycheTest, ClearKeepsOtherFilesOfTheAgent) {
    write_file(context_file("testid"), "context");
    write_file(context_file("testid").parent_path() / "notes.md", "mine");
    EXPECT_EQ(run_tool({"live", "clear-psyche", "testid"}).code, 0);
    EXPECT_EQ(read_file(context_file("testid").parent_path() / "notes.md"), "mine");
}

// Clearing can therefore be repeated without failing.
TEST_F(PsycheTest, ClearWithNothingStoredIsNotAnError) {
    const auto result = run_tool({"live", "clear-psyche", "testid"});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out, "");
}

// Only `testid` is stored. A name of another case is another agent on every system, even where
// the file system would open testid's files under it: nothing of testid's is read or removed.
struct OtherCase {
    std::string name;
    std::vector<std::string> args;
    int code;
    // Compared with the whole of stderr, including the final newline.
    std::string err;
};

class OtherCaseTest : public ToolFixture, public ::testing::WithParamInterface<OtherCase> {};

TEST_P(OtherCaseTest, LeavesTheStoredAgentAlone) {
    const auto& row = GetParam();
    write_file(context_file("testid"), "testid's context");
    // Taken after the setup, so the comparison at the end also catches a file the command adds,
    // such as a context for `other` from a refused fork.
    const auto before = all_files();
    const auto result = run_tool(row.args);
    EXPECT_EQ(result.code, row.code);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, row.err);
    EXPECT_EQ(read_file(context_file("testid")), "testid's context");
    EXPECT_EQ(all_files(), before);
}

// Clearing an absent agent succeeds with a notice, while downloading or forking from one exits
// with 1. The two refusals are spelled differently, NO-CONTEXT for download and NO_CONTEXT for
// fork, and the match is exact.
INSTANTIATE_TEST_SUITE_P(
    Table, OtherCaseTest,
    ::testing::Values(
        OtherCase{"clear_upper",
                  {"live", "clear-psyche", "TESTID"},
                  0,
                  "No stored context for TESTID; nothing to clear.\n"},
        OtherCase{"clear_one_letter",
                  {"live", "clear-psyche", "testiD"},
                  0,
                  "No stored context for testiD; nothing to clear.\n"},
        OtherCase{
            "download_upper", {"live", "psyche-download", "TESTID"}, 1, "NO-CONTEXT:TESTID\n"},
        OtherCase{
            "fork_from_upper", {"live", "fork", "TESTID", "other"}, 1, "NO_CONTEXT:TESTID\n"}),
    case_name<OtherCase>);

}  // namespace
}  // namespace quorl::testing
