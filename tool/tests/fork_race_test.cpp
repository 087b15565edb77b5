// Forks racing as real processes: the registry lock and the one-step creation of a new context only
// show what they are worth across processes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <array>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "platform/process.hpp"
#include "tool_fixture.hpp"

namespace quorl::testing {
namespace {

// Each round starts two tools; under wine a start costs tens of milliseconds of the machine, so
// Windows runs fewer rounds of the same races.
#ifdef _WIN32
constexpr int rounds = 50;
#else
constexpr int rounds = 200;
#endif

struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

class ForkRaceTest : public ToolFixture {
  protected:
    // Runs `quorl live fork SRC NEW` in the repository, each pair at the same time as two real
    // processes.
    std::pair<Outcome, Outcome> fork_pair(const std::array<std::string, 2>& srcs,
                                          const std::array<std::string, 2>& new_ids) const {
        std::array<Outcome, 2> outcomes;
        const auto fork = [&](std::size_t i) {
            const platform::ProcessLaunch launch{
                QUORL_BINARY,
                {"live", "fork", srcs[i], new_ids[i]},
                {{"HOME", home_.string()}, {"KESH_HOME", kesh_.string()}},
                repo_};
            try {
                const auto result = platform::run_and_capture(launch);
                outcomes[i] = {result.exit_code.value_or(-1), std::string(result.out.view()),
                               std::string(result.err.view())};
            } catch (const std::exception& error) {
                outcomes[i].err = error.what();
            }
        };
        std::thread second(fork, 1);
        fork(0);
        second.join();
        return {std::move(outcomes[0]), std::move(outcomes[1])};
    }

    std::vector<std::string> registry_ids() const {
        std::vector<std::string> ids;
        const auto registry = nlohmann::json::parse(read_file(registry_file()));
        for (const auto& entry : registry.at("ids")) {
            ids.push_back(entry.at("id").get<std::string>());
        }
        return ids;
    }

    // Nothing half-done: the files are exactly the contexts of the sources and of the agents in
    // the registry, the registry and its lock; no temporary file is left behind.
    void expect_only(const std::vector<std::string>& agents) const {
        std::vector<std::string> expected = {"home/repo/.claude/LIVE_AGENT_IDS.json",
                                             "home/repo/.claude/LIVE_AGENT_IDS.json.lock"};
        for (const auto& id : agents) {
            expected.push_back("home/.kesh/psyches/tracked/agents/" + id + "/live_context.md");
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(all_files(), expected);
    }
};

TEST_F(ForkRaceTest, ForksIntoDifferentIdsLoseNoEntry) {
    write_file(context_file("src"), "ctx");
    std::vector<std::string> forked;
    for (int round = 0; round < rounds; ++round) {
        const auto a = "a" + std::to_string(round);
        const auto b = "b" + std::to_string(round);
        const auto [first_outcome, second_outcome] = fork_pair({"src", "src"}, {a, b});
        ASSERT_EQ(first_outcome.code, 0) << first_outcome.err;
        ASSERT_EQ(second_outcome.code, 0) << second_outcome.err;
        forked.push_back(a);
        forked.push_back(b);
    }
    const auto ids = registry_ids();
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()),
              std::set<std::string>(forked.begin(), forked.end()));
    EXPECT_EQ(ids.size(), forked.size());
    forked.push_back("src");
    expect_only(forked);
}

TEST_F(ForkRaceTest, ForksIntoTheSameIdSucceedOnce) {
    write_file(context_file("left"), "from left");
    write_file(context_file("right"), "from right");
    std::vector<std::string> forked;
    for (int round = 0; round < rounds; ++round) {
        const auto id = "n" + std::to_string(round);
        const auto [left, right] = fork_pair({"left", "right"}, {id, id});
        ASSERT_EQ(left.code + right.code, 1) << left.err << right.err;
        const auto& winner = left.code == 0 ? left : right;
        const auto& loser = left.code == 0 ? right : left;
        EXPECT_EQ(winner.out, id + "\n");
        EXPECT_EQ(loser.out, "");
        EXPECT_EQ(loser.err, "NEW_EXISTS:" + id + "\n");
        EXPECT_EQ(read_file(context_file(id)), left.code == 0 ? "from left" : "from right");
        forked.push_back(id);
    }
    EXPECT_EQ(registry_ids(), forked);
    forked.push_back("left");
    forked.push_back("right");
    expect_only(forked);
}

}  // namespace
}  // namespace quorl::testing
