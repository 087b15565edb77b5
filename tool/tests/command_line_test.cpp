// Dispatch, usage errors and the environment checks of the command line.
#include <gtest/gtest.h>

#include "case_name.hpp"
#include "tool_fixture.hpp"

namespace quorl::testing {
namespace {

using CommandLineTest = ToolFixture;

// Exit status 2 marks a command line that could not be understood; a command that was understood
// but failed gives 1. Only the start of stderr is compared, so the text after the usage line may
// change freely.
TEST_F(CommandLineTest, UnknownLiveSubcommandNamesItAndShowsUsage) {
    const auto result = run_tool({"live", "foobar"});
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with(
        "error: unrecognized subcommand 'foobar'\n\nUsage: quorl live <COMMAND>\n"))
        << result.err;
}

TEST_F(CommandLineTest, UnknownTopLevelCommandNamesItAndShowsUsage) {
    const auto result = run_tool({"dead"});
    EXPECT_EQ(result.code, 2);
    EXPECT_TRUE(
        result.err.starts_with("error: unrecognized subcommand 'dead'\n\nUsage: quorl <COMMAND>\n"))
        << result.err;
}

// One row of the usage table. The name becomes the test's suffix through case_name, so it must be
// unique and hold only letters, digits and underscores, or GoogleTest rejects the suite.
struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    int code;
    std::string err_contains;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// UsageCase; without it a failing row is printed as raw bytes.
void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

class UsageErrorTest : public ToolFixture, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(UsageErrorTest, ExitStatusAndMessage) {
    const auto result = run_tool(GetParam().args);
    EXPECT_EQ(result.code, GetParam().code) << result.err;
    // A substring is enough here: the rows name the usage line or the offending argument, not the
    // whole message.
    EXPECT_NE(result.err.find(GetParam().err_contains), std::string::npos) << result.err;
}

// Every row fails while arguments are parsed, hence status 2 throughout. 99999999999 does not fit
// the 32-bit period (largest value 4294967295), so it is refused here; a period of 59 would parse
// and be turned down by run_pulse_wait with status 1.
INSTANTIATE_TEST_SUITE_P(
    Table, UsageErrorTest,
    ::testing::Values(
        UsageCase{"no_command", {}, 2, "Usage: quorl <COMMAND>"},
        UsageCase{"live_alone", {"live"}, 2, "Usage: quorl live <COMMAND>"},
        UsageCase{"bogus_option", {"--bogus"}, 2, "unexpected argument '--bogus'"},
        UsageCase{"live_bogus_option", {"live", "--bogus"}, 2, "unexpected argument '--bogus'"},
        UsageCase{"download_without_id", {"live", "psyche-download"}, 2, "Usage: quorl live"},
        UsageCase{"clear_without_id", {"live", "clear-psyche"}, 2, "Usage: quorl live"},
        UsageCase{"fork_without_new", {"live", "fork", "only-src"}, 2, "Usage: quorl live"},
        UsageCase{"fork_with_three_ids", {"live", "fork", "a", "b", "c"}, 2, "Usage: quorl live"},
        UsageCase{"pulse_without_period", {"live", "pulse-wait"}, 2, "Usage: quorl live"},
        UsageCase{"pulse_period_a_word", {"live", "pulse-wait", "soon"}, 2, "Usage: quorl live"},
        UsageCase{"pulse_period_too_large",
                  {"live", "pulse-wait", "99999999999"},
                  2,
                  "Usage: quorl live"},
        UsageCase{"list_unknown_flag", {"live", "list", "--everything"}, 2, "Usage: quorl live"},
        UsageCase{
            "resolve_without_id", {"live", "pick-spec", "--resolve"}, 2, "Usage: quorl live"}),
    case_name<UsageCase>);

TEST_F(CommandLineTest, HelpGoesToStdoutWithExitZero) {
    // Help is asked for once at the top level and once below `live`, in the long and the short
    // spelling.
    for (const auto& args :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"live", "-h"}}) {
        const auto result = run_tool(args);
        EXPECT_EQ(result.code, 0);
        EXPECT_NE(result.out.find("Usage: quorl"), std::string::npos);
        EXPECT_EQ(result.err, "");
    }
}

TEST_F(CommandLineTest, FamilyHomeFallsBackToHome) {
    // KESH_HOME takes precedence, so it has to go before HOME is consulted; the family home is
    // then .kesh under HOME.
    env_.erase("KESH_HOME");
    write_file(home_ / ".kesh" / "psyches" / "tracked" / "agents" / "testid" / "live_context.md",
               "from HOME");
    const auto result = run_tool({"live", "psyche-download", "testid"});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out, "from HOME");
}

#ifdef _WIN32
// Someone running the tool by hand on Windows has a profile directory and usually no HOME; HOME
// still wins when set.
TEST_F(CommandLineTest, FamilyHomeFallsBackToTheProfileOnWindows) {
    const auto profile = root_ / "profile";
    write_file(profile / ".kesh" / "psyches" / "tracked" / "agents" / "testid" / "live_context.md",
               "from USERPROFILE");
    // Assigning the whole map drops KESH_HOME and HOME too, leaving the profile as the only
    // source.
    env_ = {{"USERPROFILE", profile.string()}};
    auto result = run_tool({"live", "psyche-download", "testid"});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out, "from USERPROFILE");
    // Nothing is stored under HOME, so NO-CONTEXT shows that the first variable set decides alone:
    // the profile, which does have the file, is not searched as well.
    env_["HOME"] = home_.string();
    result = run_tool({"live", "psyche-download", "testid"});
    EXPECT_EQ(result.err, "NO-CONTEXT:testid\n");
    // HOME is dropped again, and the profile path has neither drive nor root, so it is refused by
    // name.
    env_ = {{"USERPROFILE", "Users\\zoe"}};
    EXPECT_EQ(run_tool({"live", "list"}).err,
              "error: USERPROFILE must be an absolute path, got 'Users\\zoe'\n");
}

// golden_live gives a home in a long temporary directory in the extended-length form.
TEST_F(CommandLineTest, AnExtendedLengthHomeIsAbsolute) {
    write_file(kesh_ / "psyches" / "tracked" / "agents" / "testid" / "live_context.md", "long");
    // Windows does not normalise a path behind this prefix, so it must already be absolute and use
    // backslashes only.
    env_["KESH_HOME"] = "\\\\?\\" + fs::absolute(kesh_).make_preferred().string();
    const auto result = run_tool({"live", "psyche-download", "testid"});
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "long");
}
#endif

TEST_F(CommandLineTest, EmptyKeshHomeCountsAsUnset) {
    env_["KESH_HOME"] = "";
    write_file(home_ / ".kesh" / "psyches" / "tracked" / "agents" / "testid" / "live_context.md",
               "x");
    // Status 0 needs the file under HOME to be found; a missing context would give 1.
    EXPECT_EQ(run_tool({"live", "psyche-download", "testid"}).code, 0);
}

#ifdef _WIN32
constexpr std::string_view no_home_message =
    "cannot find the family home: neither KESH_HOME, HOME nor USERPROFILE is set";
#else
constexpr std::string_view no_home_message =
    "cannot find the family home: neither KESH_HOME nor HOME is set";
#endif

// `env` is the complete environment of the run, and `message` leaves out the "error: " prefix and
// the final newline, which the test adds.
struct EnvCase {
    const char* name;
    std::map<std::string, std::string> env;
    std::string message;
};

void PrintTo(const EnvCase& c, std::ostream* os) {
    *os << c.name;
}

class BadEnvironmentTest : public ToolFixture, public ::testing::WithParamInterface<EnvCase> {};

TEST_P(BadEnvironmentTest, ClearErrorExitOne) {
    // Replaces what the fixture set up rather than adding to it, so the empty map of no_home
    // really means no variable at all.
    env_ = GetParam().env;
    const auto result = run_tool({"live", "list"});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "error: " + GetParam().message + "\n");
}

// Expanding "~" is the shell's work, so a literal one reaches the tool as a relative path and is
// refused.
INSTANTIATE_TEST_SUITE_P(
    Table, BadEnvironmentTest,
    ::testing::Values(EnvCase{"no_home", {}, std::string(no_home_message)},
                      EnvCase{"relative_kesh_home",
                              {{"KESH_HOME", "relative/kesh"}},
                              "KESH_HOME must be an absolute path, got 'relative/kesh'"},
                      EnvCase{
                          "tilde_home", {{"HOME", "~"}}, "HOME must be an absolute path, got '~'"}),
    case_name<EnvCase>);

}  // namespace
}  // namespace quorl::testing
