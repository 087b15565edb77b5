// Names that are not ASCII, through the real executable: its arguments and environment reach the
// tool as the UTF-8 they were given, the files land under exactly those names, and an identifier
// that only looks like a safe one is refused before anything reaches the disk.
#include <gtest/gtest.h>

#include <string>

#include "platform/process.hpp"
#include "tool_fixture.hpp"

namespace quorl::testing {
namespace {

// ő and the check mark are outside the ANSI code page of a Western Windows installation, which
// would turn ő into o; Ω is outside Latin-1.
constexpr std::string_view unicode_name = "Zo\xC5\x91 \xCE\xA9 \xE2\x9C\x93";
constexpr std::string_view fullwidth_testid =
    "\xEF\xBD\x94"
    "estid";

fs::path path_of(std::string_view text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

class UnicodeNamesTest : public ToolFixture {
  protected:
    ToolResult run_real(std::vector<std::string> args) const {
        const platform::ProcessLaunch launch{
            QUORL_BINARY, std::move(args), {{"KESH_HOME", text_of(unicode_kesh_)}}, repo_};
        const auto result = platform::run_and_capture(launch);
        return {result.exit_code.value_or(-1), std::string(result.out.view()),
                std::string(result.err.view())};
    }

    static std::string text_of(const fs::path& path) {
        const auto u8 = path.u8string();
        return {u8.begin(), u8.end()};
    }

    void SetUp() override {
        ToolFixture::SetUp();
        unicode_kesh_ = home_ / path_of(unicode_name) / ".kesh";
    }

    fs::path unicode_kesh_;
};

TEST_F(UnicodeNamesTest, HomeAndArgumentsKeepTheirNames) {
    write_file(unicode_kesh_ / "psyches" / "tracked" / "agents" / "src" / "live_context.md",
               "ctx \xCE\xA9");
    auto result = run_real({"live", "fork", "src", "new"});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "new\n");
    result = run_real({"live", "psyche-download", "new"});
    EXPECT_EQ(result.out, "ctx \xCE\xA9");
    const std::string home = "home/" + std::string(unicode_name) + "/.kesh/";
    EXPECT_EQ(all_files(),
              (std::vector<std::string>{home + "psyches/tracked/agents/new/live_context.md",
                                        home + "psyches/tracked/agents/src/live_context.md",
                                        "home/repo/.claude/LIVE_AGENT_IDS.json",
                                        "home/repo/.claude/LIVE_AGENT_IDS.json.lock"}));
}

// `ｔestid` read through a code page is `testid`, which exists here: the tool must not reach it.
TEST_F(UnicodeNamesTest, LookAlikeIdentifiersAreRefused) {
    write_file(unicode_kesh_ / "psyches" / "tracked" / "agents" / "testid" / "live_context.md",
               "ctx");
    const std::string id(fullwidth_testid);
    const auto before = all_files();
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    for (const Case& c : {Case{{"live", "psyche-download", id}, "INVALID_ID:" + id + "\n"},
                          Case{{"live", "clear-psyche", id}, "INVALID_ID:" + id + "\n"},
                          Case{{"live", "fork", id, "other"}, "INVALID_SRC:" + id + "\n"},
                          Case{{"live", "fork", "testid", id}, "INVALID_NEW:" + id + "\n"}}) {
        const auto result = run_real(c.args);
        EXPECT_EQ(result.code, 1) << c.args[1];
        EXPECT_EQ(result.out, "") << c.args[1];
        EXPECT_EQ(result.err, c.err) << c.args[1];
    }
    EXPECT_EQ(all_files(), before);
}

}  // namespace
}  // namespace quorl::testing
