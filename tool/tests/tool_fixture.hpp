// Runs the tool in-process against a throw-away home and repository, with a settable clock, and
// writes the fixture files exactly as golden_live writes them.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "context.hpp"
#include "process_alive.hpp"
#include "timestamp.hpp"

namespace quorl::testing {

namespace fs = std::filesystem;

// The last_active time is fixed while now_ starts at the real clock, so this agent's age depends
// on the day of the run unless a test sets now_ itself.
inline constexpr std::string_view single_agent_registry =
    R"({"version":2,"ids":[{"id":"dorvik","last_active":"2026-05-10T14:00:00Z"}],"last_used":"dorvik"})";

// The session record info.json as golden_live writes it, naming the given process.
inline std::string session_info(std::int64_t pid) {
    return R"({"quorl_id":"dorvik","started":"2026-05-10T14:00:00Z","mode":"test","pid":)" +
           std::to_string(pid) +
           R"(,"session_id":"sess-1","state":"live","parent_pid":null,"parent_id":null,"agent_id":null,"cwd":null})";
}

// `levels` arrays, each holding the next: "[[...]]".
inline std::string nested_arrays(int levels) {
    // A level count of 2 gives "[[]]" and 0 gives an empty string. The count must not be negative,
    // since the cast to an unsigned size would turn it into a huge length.
    const auto count = static_cast<std::size_t>(levels);
    return std::string(count, '[') + std::string(count, ']');
}

struct ToolResult {
    int code = 0;
    std::string out;
    std::string err;
};

// SetUp builds the sandbox, tests then seed files and adjust env_, now_, alive_ or on_sleep_, and
// run_tool passes these to the tool through a Context. Files, clock and sleep count carry over
// between run_tool calls within one test, so a second call sees what the first left behind.
class ToolFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device device;
        root_ = fs::temp_directory_path() / ("quorl-test-" + std::to_string(device()));
        home_ = root_ / "home";
        kesh_ = home_ / ".kesh";
        repo_ = home_ / "repo";
        // This creates home_ on the way but not kesh_, so a test starts with no such directory
        // until a helper or the tool makes it.
        fs::create_directories(repo_);
        env_ = {{"HOME", home_.string()}, {"KESH_HOME", kesh_.string()}};
        now_ = std::chrono::system_clock::now();
    }

    void TearDown() override {
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    ToolResult run_tool(std::vector<std::string> args) {
        std::ostringstream out;
        std::ostringstream err;
        Context context;
        context.args = std::move(args);
        // Lookups go to env_ alone, not the real environment. An absent name yields nullopt, which
        // stays distinct from a variable set to an empty string.
        context.getenv = [this](const std::string& name) -> std::optional<std::string> {
            auto it = env_.find(name);
            return it == env_.end() ? std::nullopt : std::optional{it->second};
        };
        context.cwd = repo_;
        context.out = &out;
        context.err = &err;
        context.now = [this] { return now_; };
        // No real waiting happens. The hook runs after the count rises but before the clock moves,
        // so on a first 50 ms sleep it sees sleeps_ at 1 and now_ still at its old value, and can
        // change files as another process might.
        context.sleep = [this](std::chrono::milliseconds duration) {
            ++sleeps_;
            if (on_sleep_) {
                on_sleep_();
            }
            now_ += duration;
        };
        context.process_alive = alive_;
        const int code = run(context);
        return {code, out.str(), err.str()};
    }

    static void write_file(const fs::path& path, std::string_view content) {
        fs::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so the content is on disk for
        // the next reader. Binary mode keeps line endings unchanged, and an existing file is
        // replaced.
        std::ofstream(path, std::ios::binary) << content;
    }

    static std::string read_file(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        // A file that cannot be opened also reads as an empty string, so check existence
        // separately where that matters.
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path context_file(const std::string& id) const {
        return kesh_ / "psyches" / "tracked" / "agents" / id / "live_context.md";
    }
    fs::path registry_file() const { return repo_ / ".claude" / "LIVE_AGENT_IDS.json"; }

    void write_registry(std::string_view text) const { write_file(registry_file(), text); }

    // The three-agent registry: ririzidu 5 days, dorvik 3 hours, zovidozi 1 day before now.
    void write_three_agent_registry() const {
        using std::chrono::hours;
        // Ages are counted from the real clock, not now_, so moving now_ forward by 2 hours makes
        // the 3-hour agent look 5 hours old to the tool.
        const auto real_now = std::chrono::system_clock::now();
        write_registry(
            R"({"version":2,"ids":[{"id":"ririzidu","last_active":")" +
            format_timestamp(real_now - hours{120}) + R"("},{"id":"dorvik","last_active":")" +
            format_timestamp(real_now - hours{3}) + R"("},{"id":"zovidozi","last_active":")" +
            format_timestamp(real_now - hours{24}) + R"("}],"last_used":"dorvik"})");
    }

    // A session record as golden_live writes it, naming this (running) process.
    void write_session(const std::string& id) const {
        write_session(id, session_info(current_process_id()));
    }
    void write_session(const std::string& id, std::string_view info) const {
        const auto dir = kesh_ / "quorlery" / id;
        write_file(dir / "ready", "");
        write_file(dir / "info.json", info);
    }

    // Every file under the sandbox, for spotting stray temporary files.
    std::vector<std::string> all_files() const {
        std::vector<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(root_)) {
            if (entry.is_regular_file()) {
                files.push_back(fs::relative(entry.path(), root_).generic_string());
            }
        }
        // Directory iteration order is unspecified, so sorting makes the list comparable with a
        // fixed expectation.
        std::sort(files.begin(), files.end());
        return files;
    }

    fs::path root_;
    fs::path home_;
    fs::path kesh_;
    fs::path repo_;
    std::map<std::string, std::string> env_;
    std::chrono::system_clock::time_point now_;
    // Defaults to the real process check; a test can assign its own answer before calling
    // run_tool.
    std::function<bool(std::int64_t)> alive_ = process_alive;
    std::function<void()> on_sleep_;
    int sleeps_ = 0;
};

}  // namespace quorl::testing
