// Forks racing as real processes: the registry lock and the one-step creation of a new context only
// show what they are worth across processes.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "tool_fixture.hpp"

namespace quorl::testing {
namespace {

constexpr int rounds = 200;

struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

class ForkRaceTest : public ToolFixture {
  protected:
    struct Running {
        pid_t pid = -1;
        int out = -1;
        int err = -1;
    };

    // Starts `quorl live fork SRC NEW` in the repository; it runs alongside whatever else is
    // running.
    Running start_fork(const std::string& src, const std::string& new_id) const {
        int out[2];
        int err[2];
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, repo_.c_str());
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        std::vector<std::string> args = {QUORL_BINARY, "live", "fork", src, new_id};
        std::vector<std::string> env = {"HOME=" + home_.string(), "KESH_HOME=" + kesh_.string()};
        std::vector<char*> argv;
        std::vector<char*> envp;
        for (auto& arg : args) {
            argv.push_back(arg.data());
        }
        for (auto& var : env) {
            envp.push_back(var.data());
        }
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        Running running;
        EXPECT_EQ(
            ::posix_spawn(&running.pid, QUORL_BINARY, &actions, nullptr, argv.data(), envp.data()),
            0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        running.out = out[0];
        running.err = err[0];
        return running;
    }

    static Outcome finish(const Running& running) {
        Outcome outcome;
        // The outputs are a line each, well within a pipe's buffer, so waiting first is safe.
        int status = 0;
        ::waitpid(running.pid, &status, 0);
        outcome.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        outcome.out = drain(running.out);
        outcome.err = drain(running.err);
        return outcome;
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
        const auto first = start_fork("src", a);
        const auto second = start_fork("src", b);
        const auto first_outcome = finish(first);
        const auto second_outcome = finish(second);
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
        const auto left_run = start_fork("left", id);
        const auto right_run = start_fork("right", id);
        const auto left = finish(left_run);
        const auto right = finish(right_run);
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
