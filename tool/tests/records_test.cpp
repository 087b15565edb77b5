// Session records and the registry as `list` sees them, and how malformed ones are reported.
#include <gtest/gtest.h>

#include "case_name.hpp"
#include "tool_fixture.hpp"

namespace quorl::testing {
namespace {

using ListTest = ToolFixture;

TEST_F(ListTest, NoAgentsGivesHintAndEmptyStdout) {
    const auto result = run_tool({"live", "list"});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "No online live agents. Pass --all to include offline.\n");
}

TEST_F(ListTest, OnlineAgentListed) {
    // No registry is written: a session is enough to be listed.
    write_session("dorvik");
    const auto result = run_tool({"live", "list"});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out, "dorvik\n");
    EXPECT_EQ(result.err, "");
}

// One way for a session not to count as online; each row fails a single condition and meets the
// others.
struct OfflineCase {
    const char* name;
    bool ready;
    std::string info;  // empty: no info.json
    // The answer of the process check, whatever pid it is asked about.
    bool alive;
};

void PrintTo(const OfflineCase& c, std::ostream* os) {
    *os << c.name;
}

class OfflineSessionTest : public ToolFixture, public ::testing::WithParamInterface<OfflineCase> {};

TEST_P(OfflineSessionTest, NotOnline) {
    const auto dir = kesh_ / "quorlery" / "dorvik";
    // Built by hand so that the ready file and info.json can each be left out.
    fs::create_directories(dir);
    if (GetParam().ready) {
        write_file(dir / "ready", "");
    }
    if (!GetParam().info.empty()) {
        write_file(dir / "info.json", GetParam().info);
    }
    alive_ = [&](std::int64_t) { return GetParam().alive; };
    EXPECT_EQ(run_tool({"live", "list"}).out, "");
    const auto all = run_tool({"live", "list", "--all"});
    EXPECT_EQ(all.code, 0);
    EXPECT_EQ(all.out, "dorvik\toffline\n");
}

// The "stopped" row has a null pid and is still a valid record: a pid is demanded only of a live
// session, as the malformed rows further down show.
INSTANTIATE_TEST_SUITE_P(Table, OfflineSessionTest,
                         ::testing::Values(OfflineCase{"no_ready", false, session_info(1), true},
                                           OfflineCase{"no_info", true, "", true},
                                           OfflineCase{"dead_pid", true, session_info(1), false},
                                           OfflineCase{"stopped", true,
                                                       R"({"state":"stopped","pid":null})", true}),
                         case_name<OfflineCase>);

TEST_F(ListTest, AllCombinesSessionsAndRegistry) {
    write_three_agent_registry();
    write_session("dorvik");
    // kafe has a session but no registry entry, and its record needs no pid because its state is
    // not live.
    write_session("kafe", R"({"state":"ended"})");
    const auto result = run_tool({"live", "list", "--all"});
    EXPECT_EQ(result.code, 0);
    // dorvik is in both sources and appears once; the merged list is sorted by name, not by time
    // or by source.
    EXPECT_EQ(result.out, "dorvik\tonline\nkafe\toffline\nririzidu\toffline\nzovidozi\toffline\n");
}

TEST_F(ListTest, AllWithNothingKnown) {
    const auto result = run_tool({"live", "list", "--all"});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "No live agents known.\n");
}

// The text becomes the whole content of the file under test, info.json in one table and the
// registry in the other.
struct MalformedCase {
    const char* name;
    std::string text;
};

void PrintTo(const MalformedCase& c, std::ostream* os) {
    *os << c.name;
}

class MalformedInfoTest : public ToolFixture,
                          public ::testing::WithParamInterface<MalformedCase> {};

// A broken record must be reported, not taken as offline, and must not be touched; the online agent
// listed before it is not printed either.
TEST_P(MalformedInfoTest, ReportedAndLeftUnchanged) {
    // Puts dorvik in the registry, since pick-spec disregards the sessions of agents outside it.
    write_registry(single_agent_registry);
    write_session("alpha");
    write_session("dorvik", GetParam().text);
    const auto info = kesh_ / "quorlery" / "dorvik" / "info.json";
    for (const auto& args : {std::vector<std::string>{"live", "list"},
                             std::vector<std::string>{"live", "pick-spec"}}) {
        const auto result = run_tool(args);
        EXPECT_EQ(result.code, 1) << args[1];
        EXPECT_EQ(result.out, "") << args[1];
        // Only the start is compared, up to the path; what follows it may differ from row to row.
        EXPECT_TRUE(result.err.starts_with("error: malformed session record " + info.string()))
            << result.err;
    }
    EXPECT_EQ(read_file(info), GetParam().text);
}

// A live record needs a pid that is a positive whole number. 18446744073709551615 is 2^64 - 1,
// which does not fit the std::int64_t that the process check takes. The "too_deep" record has a
// good state and pid, so its 100000 nested arrays are the only defect; it must end in the same
// report and not in an exhausted stack.
INSTANTIATE_TEST_SUITE_P(
    Table, MalformedInfoTest,
    ::testing::Values(MalformedCase{"not_json", "{\"state\":\"live\","}, MalformedCase{"empty", ""},
                      MalformedCase{"array", "[]"}, MalformedCase{"no_state", R"({"pid":1})"},
                      MalformedCase{"state_number", R"({"state":1,"pid":1})"},
                      MalformedCase{"pid_missing", R"({"state":"live"})"},
                      MalformedCase{"pid_string", R"({"state":"live","pid":"1"})"},
                      MalformedCase{"pid_zero", R"({"state":"live","pid":0})"},
                      MalformedCase{"pid_negative", R"({"state":"live","pid":-1})"},
                      MalformedCase{"pid_fraction", R"({"state":"live","pid":1.5})"},
                      MalformedCase{"pid_huge", R"({"state":"live","pid":18446744073709551615})"},
                      MalformedCase{"too_deep", R"({"state":"live","pid":1,"x":)" +
                                                    nested_arrays(100000) + "}"}),
    case_name<MalformedCase>);

class MalformedRegistryTest : public ToolFixture,
                              public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedRegistryTest, ReportedAndLeftUnchanged) {
    write_registry(GetParam().text);
    // Gives the fork a source to copy, so that only the registry stands in its way.
    write_file(context_file("src"), "ctx");
    // The --resolve call exits with 1 here, while an unsafe identifier is reported inside the
    // document with exit code 0: a broken registry is a failure of the command, not an answer to
    // the question.
    for (const auto& args : {std::vector<std::string>{"live", "list", "--all"},
                             std::vector<std::string>{"live", "pick-spec"},
                             std::vector<std::string>{"live", "pick-spec", "--resolve", "src"},
                             std::vector<std::string>{"live", "fork", "src", "dst"}}) {
        const auto result = run_tool(args);
        EXPECT_EQ(result.code, 1) << args[1];
        EXPECT_EQ(result.out, "") << args[1];
        EXPECT_TRUE(
            result.err.starts_with("error: malformed agent registry " + registry_file().string()))
            << result.err;
    }
    EXPECT_EQ(read_file(registry_file()), GetParam().text);
    // The fork has to read the registry before it writes the new context, or a failed run would
    // leave a context without an entry.
    EXPECT_FALSE(fs::exists(context_file("dst")));
}

// An empty file is malformed, whereas a missing registry just means that there are no agents. The
// "unsafe_id" row has a valid time and "bad_time" a valid identifier, so each shows that its own
// member is checked.
INSTANTIATE_TEST_SUITE_P(
    Table, MalformedRegistryTest,
    ::testing::Values(
        MalformedCase{"truncated", R"({"version":2,"ids":[{"id":"dorvik")"},
        MalformedCase{"empty", ""}, MalformedCase{"not_object", "[1,2]"},
        MalformedCase{"wrong_version", R"({"version":3,"ids":[]})"},
        MalformedCase{"no_ids", R"({"version":2})"},
        MalformedCase{"entry_not_object", R"({"version":2,"ids":["dorvik"]})"},
        MalformedCase{
            "unsafe_id",
            R"({"version":2,"ids":[{"id":"../x","last_active":"2026-05-10T14:00:00Z"}]})"},
        MalformedCase{"bad_time",
                      R"({"version":2,"ids":[{"id":"dorvik","last_active":"yesterday"}]})"},
        MalformedCase{"last_used_number", R"({"version":2,"ids":[],"last_used":7})"},
        MalformedCase{"too_deep", R"({"version":2,"ids":[],"x":)" + nested_arrays(100000) + "}"}),
    case_name<MalformedCase>);

}  // namespace
}  // namespace quorl::testing
