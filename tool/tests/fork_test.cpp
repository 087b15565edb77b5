// fork: refusals, the copy of the stored context and the registry update.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include <nlohmann/json.hpp>

#include "case_name.hpp"
#include "tool_fixture.hpp"

namespace quorl::testing {
namespace {

// Runs `live fork` inside a sandbox and compares exit code, output and files on disk with what the
// fork must leave behind. The refusal table covers ids turned down before anything is written. The
// tests after it write a source context and often a registry, set the clock where a timestamp is
// compared, run the tool and read the files back. HeldLock takes the registry lock from the test
// itself, so that a fork can time out without a second process.
struct RefusalCase {
    const char* name;
    std::string src;
    std::string new_id;
    std::string err;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class ForkRefusalTest : public ToolFixture, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ForkRefusalTest, ExitOneNothingWritten) {
    write_file(context_file("has-ctx"), "ctx");
    const auto before = all_files();
    const auto result = run_tool({"live", "fork", GetParam().src, GetParam().new_id});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.err, GetParam().err);
    // Not even a lock file may appear. Unlike the test of names differing in case from known
    // agents, this one filters nothing out, so these refusals have to come before the lock is
    // taken.
    EXPECT_EQ(all_files(), before);
}

// unsafe_src_first has two bad ids, a/b and c/d, and expects only the source to be named, which
// fixes the order of the checks. has-ctx onto itself is NEW_EXISTS, while Has-CTX, equal only
// after folding case, is NEW_SAME_AGENT.
INSTANTIATE_TEST_SUITE_P(
    Table, ForkRefusalTest,
    ::testing::Values(
        RefusalCase{"no_context", "ghost-src", "ghost-new", "NO_CONTEXT:ghost-src\n"},
        RefusalCase{"traversal_src", "../etc/passwd", "safe-new", "INVALID_SRC:../etc/passwd\n"},
        RefusalCase{"dotdot_src", "..", "safe-new", "INVALID_SRC:..\n"},
        RefusalCase{"unsafe_src_first", "a/b", "c/d", "INVALID_SRC:a/b\n"},
        RefusalCase{"traversal_new", "has-ctx", "../../x", "INVALID_NEW:../../x\n"},
        RefusalCase{"empty_new", "has-ctx", "", "INVALID_NEW:\n"},
        RefusalCase{"new_has_context", "has-ctx", "has-ctx", "NEW_EXISTS:has-ctx\n"},
        RefusalCase{"new_is_src_but_case", "has-ctx", "Has-CTX", "NEW_SAME_AGENT:Has-CTX\n"}),
    case_name<RefusalCase>);

using ForkTest = ToolFixture;

// The registry lock held by someone else: another open of the lock file with the lock taken
// (flock on POSIX, LockFileEx on Windows), which conflicts with the tool's own even in this
// process; `exclusive` or shared, which only an exclusive lock of the tool's own conflicts with.
// Released when it goes.
class HeldLock {
  public:
    // Failure is reported through held() rather than thrown, so a test has to check it before
    // relying on the lock. A conflicting lock makes the Windows call fail at once, while flock
    // without LOCK_NB waits until it is gone.
    HeldLock(const fs::path& path, bool exclusive) {
#ifdef _WIN32
        // Full sharing lets the tool open the same file while this handle exists, so that the
        // conflict arises from the lock and not from the open.
        handle_ = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        OVERLAPPED whole{};
        const DWORD flags =
            LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? DWORD{LOCKFILE_EXCLUSIVE_LOCK} : DWORD{0});
        held_ = handle_ != INVALID_HANDLE_VALUE &&
                LockFileEx(handle_, flags, 0, MAXDWORD, MAXDWORD, &whole);
#else
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        held_ = fd_ >= 0 && ::flock(fd_, exclusive ? LOCK_EX : LOCK_SH) == 0;
#endif
    }
    // Closing is what releases the lock, so there is no separate unlock call. The lock file itself
    // stays.
    ~HeldLock() {
#ifdef _WIN32
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
#else
        if (fd_ >= 0) {
            ::close(fd_);
        }
#endif
    }
    // A copy would close the same descriptor a second time, dropping the lock early and perhaps
    // closing an unrelated file that got the number since.
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

    bool held() const {
        return held_;
    }

  private:
#ifdef _WIN32
    HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
    int fd_ = -1;
#endif
    bool held_ = false;
};

// A name that a case-blind file system takes for a known agent's, whether the agent is known by
// its stored context or only by the registry.
TEST_F(ForkTest, NewDifferingOnlyInCaseFromAKnownAgentIsRefused) {
    write_file(context_file("src"), "ctx");
    write_file(context_file("taken"), "other");
    write_registry(single_agent_registry);
    // The snapshot predates the first fork, so it has no lock file; the loop takes that one path
    // out of each later listing before comparing.
    const auto before = all_files();
    for (const std::string new_id : {"TAKEN", "Dorvik"}) {
        const auto result = run_tool({"live", "fork", "src", new_id});
        EXPECT_EQ(result.code, 1);
        EXPECT_EQ(result.err, "NEW_SAME_AGENT:" + new_id + "\n");
        auto after = all_files();
        std::erase(after, "home/repo/.claude/LIVE_AGENT_IDS.json.lock");  // left in place
        EXPECT_EQ(after, before);
    }
}

TEST_F(ForkTest, CopiesContextAndCreatesRegistry) {
    write_file(context_file("src"), "remembered\nstuff");
    // The clock stands at 15:00:00.900 and the registry is expected to say 15:00:00Z: the fraction
    // is cut off, not rounded up.
    now_ = std::chrono::sys_days{std::chrono::year{2026} / 5 / 10} + std::chrono::hours{15} +
           std::chrono::milliseconds{900};
    const auto result = run_tool({"live", "fork", "src", "child"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "child\n");
    EXPECT_EQ(read_file(context_file("child")), "remembered\nstuff");
    EXPECT_EQ(read_file(context_file("src")), "remembered\nstuff");
    EXPECT_EQ(
        read_file(registry_file()),
        R"({"version":2,"ids":[{"id":"child","last_active":"2026-05-10T15:00:00Z"}],"last_used":"child"})");
}

// note and extra are keys that a fork does not write, and they must survive in place. The new
// entry goes after dorvik, whose last_active stays at 14:00 although it was the source, and
// last_used changes from dorvik to kafe without moving.
TEST_F(ForkTest, AddsToExistingRegistryKeepingEverythingElse) {
    write_registry(
        R"({"version":2,"ids":[{"id":"dorvik","last_active":"2026-05-10T14:00:00Z","note":"kept"}],"last_used":"dorvik","extra":[1]})");
    write_file(context_file("dorvik"), "ctx");
    now_ = std::chrono::sys_days{std::chrono::year{2026} / 5 / 11};
    ASSERT_EQ(run_tool({"live", "fork", "dorvik", "kafe"}).code, 0);
    EXPECT_EQ(
        read_file(registry_file()),
        R"({"version":2,"ids":[{"id":"dorvik","last_active":"2026-05-10T14:00:00Z","note":"kept"},{"id":"kafe","last_active":"2026-05-11T00:00:00Z"}],"last_used":"kafe","extra":[1]})");
}

// 512 levels, the top-level object included, is the most the tool handles.
TEST_F(ForkTest, KeepsUnknownKeyNestedToTheBound) {
    const auto deep = nested_arrays(511);
    write_registry(R"({"version":2,"ids":[],"deep":)" + deep + "}");
    write_file(context_file("src"), "ctx");
    now_ = std::chrono::sys_days{std::chrono::year{2026} / 5 / 11};
    ASSERT_EQ(run_tool({"live", "fork", "src", "kafe"}).code, 0);
    // The input has no last_used, so the key is added at the end, after deep, while ids keeps its
    // place.
    EXPECT_EQ(read_file(registry_file()),
              R"({"version":2,"ids":[{"id":"kafe","last_active":"2026-05-11T00:00:00Z"}],"deep":)" +
                  deep + R"(,"last_used":"kafe"})");
}

#ifndef _WIN32
// Windows files have no mode: a replacement gets the directory's default security, as the
// registry it replaces had.
TEST_F(ForkTest, RewriteKeepsTheRegistryMode) {
    write_registry(single_agent_registry);
    // Set before the fork, because the rewrite has to carry over the mode of the file it finds; a
    // replacement made with default permissions would commonly be readable by others.
    fs::permissions(registry_file(), fs::perms::owner_read | fs::perms::owner_write);
    write_file(context_file("dorvik"), "ctx");
    ASSERT_EQ(run_tool({"live", "fork", "dorvik", "kafe"}).code, 0);
    EXPECT_EQ(fs::status(registry_file()).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
}
#endif

// An agent counts as existing by its live_context.md, not by its directory, so a directory holding
// only notes.md can still be forked into.
TEST_F(ForkTest, ForksIntoAnExistingDirectoryWithoutContext) {
    write_file(context_file("src"), "ctx");
    write_file(context_file("kafe").parent_path() / "notes.md", "kept");
    ASSERT_EQ(run_tool({"live", "fork", "src", "kafe"}).code, 0);
    EXPECT_EQ(read_file(context_file("kafe")), "ctx");
    EXPECT_EQ(read_file(context_file("kafe").parent_path() / "notes.md"), "kept");
}

// Held by a writer or by a reader alike: the fork waits for the lock to itself.
TEST_F(ForkTest, LockHeldElsewhereTimesOutChangingNothing) {
    write_registry(single_agent_registry);
    write_file(context_file("dorvik"), "ctx");
    const auto lock_path = registry_file().string() + ".lock";
    for (const bool exclusive : {true, false}) {
        SCOPED_TRACE(exclusive ? "held exclusively" : "held shared");
        // Reset on each pass, or the sleeps of the exclusive pass would satisfy the check for the
        // shared one.
        sleeps_ = 0;
        // Declared outside the inner block so that it outlives the lock, which is released before
        // the checks.
        ToolResult result;
        {
            const HeldLock held(lock_path, exclusive);
            ASSERT_TRUE(held.held());
            result = run_tool({"live", "fork", "dorvik", "kafe"});
        }
        EXPECT_EQ(result.code, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(result.err.starts_with("error: timed out")) << result.err;
        EXPECT_NE(result.err.find(lock_path), std::string::npos) << result.err;
        EXPECT_GT(sleeps_, 0);
        EXPECT_EQ(read_file(registry_file()), single_agent_registry);
        EXPECT_FALSE(fs::exists(context_file("kafe").parent_path()));
    }
}

TEST_F(ForkTest, ForkedAgentIsKnownToPickSpec) {
    write_registry(single_agent_registry);
    write_file(context_file("dorvik"), "ctx");
    ASSERT_EQ(run_tool({"live", "fork", "dorvik", "kafe"}).code, 0);
    const auto doc = nlohmann::json::parse(run_tool({"live", "pick-spec"}).out);
    EXPECT_EQ(doc.at("kind"), "pick");
    EXPECT_EQ(doc.at("options")[0].at("label"), "kafe");
}

TEST_F(ForkTest, LeavesNoTemporaryFiles) {
    write_registry(single_agent_registry);
    write_file(context_file("dorvik"), "ctx");
    ASSERT_EQ(run_tool({"live", "fork", "dorvik", "kafe"}).code, 0);
    // The second fork takes the first one's result as its source and rewrites a registry that the
    // tool itself wrote.
    ASSERT_EQ(run_tool({"live", "fork", "kafe", "third"}).code, 0);
    EXPECT_EQ(all_files(),
              (std::vector<std::string>{"home/.kesh/psyches/tracked/agents/dorvik/live_context.md",
                                        "home/.kesh/psyches/tracked/agents/kafe/live_context.md",
                                        "home/.kesh/psyches/tracked/agents/third/live_context.md",
                                        "home/repo/.claude/LIVE_AGENT_IDS.json",
                                        "home/repo/.claude/LIVE_AGENT_IDS.json.lock"}));
}

TEST_F(ForkTest, UnwritableRegistryUndoesTheCopy) {
    write_file(context_file("src"), "ctx");
    // A directory where the registry file belongs makes the final rename fail.
    fs::create_directories(registry_file() / "blocker");
    const auto result = run_tool({"live", "fork", "src", "child"});
    EXPECT_EQ(result.code, 1);
    EXPECT_TRUE(result.err.starts_with("error: ")) << result.err;
    // The undo has to take away the new directory as well as the copied file.
    EXPECT_FALSE(fs::exists(context_file("child").parent_path()));
    EXPECT_TRUE(fs::is_directory(registry_file() / "blocker"));
    // A retry meets the same failure, not NEW_EXISTS.
    EXPECT_TRUE(run_tool({"live", "fork", "src", "child"}).err.starts_with("error: "));
}

}  // namespace
}  // namespace quorl::testing
