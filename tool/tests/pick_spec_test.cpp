// The picker document in each situation the repository can be in, with the fixture bytes that
// golden_live writes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "case_name.hpp"
#include "pick_spec.hpp"
#include "tool_fixture.hpp"

namespace quorl::testing {
namespace {

using Json = nlohmann::ordered_json;

// Each test sets up a repository state, runs `live pick-spec` through the fixture and checks the
// JSON document it prints. The registry, the session files, now_ and alive_ together decide the
// outcome, so a test must set them before it calls pick_spec(). Without --resolve the document's
// kind tells which agents were found; with --resolve it describes one identifier. The
// parameterized suite below reuses the same helper for identifiers that must be refused.
class PickSpecTest : public ToolFixture {
  protected:
    Json pick_spec(std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"live", "pick-spec"};
        // Extra arguments follow the subcommand, so {"--resolve", "dorvik"} runs `live pick-spec
        // --resolve dorvik`.
        args.insert(args.end(), extra.begin(), extra.end());
        const auto result = run_tool(args);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. If the output is not JSON, parse() then throws and the test fails
        // there.
        EXPECT_EQ(result.code, 0) << result.err;
        // The parser skips trailing whitespace, so a lost final newline would go unnoticed without
        // this check.
        EXPECT_TRUE(result.out.ends_with("\n"));
        return Json::parse(result.out);
    }

    // Keeps the order of the options, so comparing the result with a vector checks the sorting as
    // well as the names. A missing key throws.
    static std::vector<std::string> labels(const Json& doc) {
        std::vector<std::string> out;
        for (const auto& option : doc.at("options")) {
            out.push_back(option.at("label").get<std::string>());
        }
        return out;
    }
};

TEST_F(PickSpecTest, ZeroAgentsPromptsForANewOneWithThreeStarters) {
    const auto doc = pick_spec();
    EXPECT_EQ(doc.at("kind"), "prompt-new");
    // Fatal on a wrong size, since indexing a const array past its end is undefined.
    ASSERT_EQ(doc.at("options").size(), 3u);
    EXPECT_EQ(doc.at("options")[0].at("label"), "repo-bug-handler");
    EXPECT_FALSE(fs::exists(repo_ / ".claude")) << "reading must not create the registry";
}

TEST_F(PickSpecTest, OneOfflineAgentIsPickedAutomatically) {
    write_registry(single_agent_registry);
    const auto doc = pick_spec();
    EXPECT_EQ(doc.at("kind"), "auto");
    EXPECT_EQ(doc.at("id"), "dorvik");
}

TEST_F(PickSpecTest, SingleAgentInTheFutureStillAuto) {
    write_registry(single_agent_registry);
    // Earlier than the agent's last activity, 2026-05-10T14:00:00Z, so the elapsed time is
    // negative. It must show as 0 seconds.
    now_ = std::chrono::sys_days{std::chrono::year{2026} / 1 / 1};
    const auto doc = pick_spec();
    EXPECT_EQ(doc.at("kind"), "auto");
    EXPECT_EQ(doc.at("description"), "last active 0 seconds ago");
}

TEST_F(PickSpecTest, ThreeOfflineAgentsSortedMostRecentFirst) {
    write_three_agent_registry();
    // The ages expected below, from 3 hours to 5 days, are measured from the real clock.
    now_ = std::chrono::system_clock::now();
    const auto doc = pick_spec();
    EXPECT_EQ(doc.at("kind"), "pick");
    EXPECT_EQ(labels(doc), (std::vector<std::string>{"dorvik", "zovidozi", "ririzidu"}));
    EXPECT_EQ(doc.at("options")[0].at("description"), "last active 3 hours ago");
    EXPECT_EQ(doc.at("options")[1].at("description"), "last active 1 day ago");
    EXPECT_EQ(doc.at("options")[2].at("description"), "last active 5 days ago");
}

TEST_F(PickSpecTest, AllOnlineOffersForksWithoutBodyAddendum) {
    write_registry(single_agent_registry);
    write_session("dorvik");
    const auto doc = pick_spec();
    EXPECT_EQ(doc.at("kind"), "all-live");
    ASSERT_EQ(doc.at("options").size(), 1u);
    EXPECT_EQ(doc.at("options")[0].at("label"), "Fork dorvik");
    // Only the opening is fixed; what follows the parenthesis is left free.
    EXPECT_TRUE(doc.at("options")[0].at("description").get<std::string>().starts_with("live ("));
    EXPECT_FALSE(doc.contains("body_addendum"));
}

TEST_F(PickSpecTest, MixedOnlineAndOfflineGivesPickWithOnlineFirst) {
    write_three_agent_registry();
    write_session("ririzidu");
    now_ = std::chrono::system_clock::now();
    const auto doc = pick_spec();
    EXPECT_EQ(doc.at("kind"), "pick");
    // ririzidu is the least recently active of the three and comes last when all are offline. Its
    // session moves it to the front, and the other two keep their order by recency.
    EXPECT_EQ(labels(doc), (std::vector<std::string>{"Fork ririzidu", "dorvik", "zovidozi"}));
    EXPECT_TRUE(doc.at("options")[0].at("description").get<std::string>().starts_with("live ("));
    EXPECT_TRUE(doc.at("options")[1].at("description").get<std::string>().ends_with(" ago"));
}

TEST_F(PickSpecTest, DeadSessionProcessLeavesAgentOffline) {
    write_registry(single_agent_registry);
    write_session("dorvik");
    // The session file stays in place, but every process now counts as dead. With a live one the
    // kind would be all-live.
    alive_ = [](std::int64_t) { return false; };
    EXPECT_EQ(pick_spec().at("kind"), "auto") << "a dead process leaves the agent offline";
}

TEST_F(PickSpecTest, SessionsOfAgentsOutsideTheRegistryAreIgnored) {
    write_session("stranger");
    EXPECT_EQ(pick_spec().at("kind"), "prompt-new");
}

struct UnsafeId {
    const char* name;
    std::string id;
};

// Found by argument-dependent lookup, so it must stay in the namespace of UnsafeId. Without it
// GoogleTest would print a failing parameter as raw bytes.
void PrintTo(const UnsafeId& c, std::ostream* os) {
    *os << c.name;
}

// Adds only the parameter interface, because PickSpecTest already brings in the test base class;
// TestWithParam would bring in a second one.
class ResolveUnsafeTest : public PickSpecTest, public ::testing::WithParamInterface<UnsafeId> {};

TEST_P(ResolveUnsafeTest, ErrorInsideDocumentExitZero) {
    // The helper also checks for exit code 0, so a refusal shows only in the error field.
    const auto doc = pick_spec({"--resolve", GetParam().id});
    EXPECT_EQ(doc.at("kind"), "resolve");
    EXPECT_TRUE(doc.at("error").is_string());
}

// The parent row holds no separator, so a check for slashes alone would let it through.
INSTANTIATE_TEST_SUITE_P(Table, ResolveUnsafeTest,
                         ::testing::Values(UnsafeId{"traversal", "../etc/passwd"},
                                           UnsafeId{"parent", ".."}, UnsafeId{"slash", "a/b"},
                                           UnsafeId{"empty", ""},
                                           UnsafeId{"control_character", "bad\x01"}),
                         case_name<UnsafeId>);

TEST_F(PickSpecTest, ResolveKnownAgent) {
    write_registry(single_agent_registry);
    write_file(context_file("dorvik"), "ctx");
    const auto doc = pick_spec({"--resolve", "dorvik"});
    EXPECT_EQ(doc.at("kind"), "resolve");
    EXPECT_EQ(doc.at("id"), "dorvik");
    EXPECT_FALSE(doc.contains("error"));
    EXPECT_EQ(doc.at("online"), false);
    EXPECT_EQ(doc.at("has_context"), true);
    EXPECT_EQ(doc.at("last_active"), "2026-05-10T14:00:00Z");
    EXPECT_EQ(doc.at("label"), "dorvik");
}

TEST_F(PickSpecTest, ResolveOnlineAgentOffersFork) {
    // No registry is written: a live session is enough for the identifier to resolve.
    write_session("dorvik");
    const auto doc = pick_spec({"--resolve", "dorvik"});
    EXPECT_EQ(doc.at("online"), true);
    EXPECT_EQ(doc.at("label"), "Fork dorvik");
}

TEST_F(PickSpecTest, ResolveUnknownAgentIsAnError) {
    const auto doc = pick_spec({"--resolve", "nobody"});
    EXPECT_EQ(doc.at("kind"), "resolve");
    EXPECT_TRUE(doc.at("error").is_string());
}

// Registry entry, context and session all exist for dorvik, so a match that ignored case in any of
// them would show up here. The document repeats the identifier as it was given.
TEST_F(PickSpecTest, ResolveTakesNoAgentOfAnotherCase) {
    write_registry(single_agent_registry);
    write_file(context_file("dorvik"), "ctx");
    write_session("dorvik");
    const auto doc = pick_spec({"--resolve", "DORVIK"});
    EXPECT_EQ(doc.at("id"), "DORVIK");
    EXPECT_TRUE(doc.at("error").is_string());
    EXPECT_FALSE(doc.contains("has_context"));
}

}  // namespace
}  // namespace quorl::testing
