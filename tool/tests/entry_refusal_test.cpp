// Links and entries of the wrong kind where the tool expects its own directories and files: each
// is refused with an error naming it, and nothing inside or outside the home changes.
#include <gtest/gtest.h>

#include "case_name.hpp"
#include "make_link.hpp"
#include "tool_fixture.hpp"

namespace quorl::testing {
namespace {

enum class Entry { link_to_outside_dir, link_to_outside_file, directory };

struct RefusalCase {
    const char* name;
    std::string at;  // relative to HOME
    Entry entry;
    std::vector<std::string> args;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

// Removes the case's link before the sandbox is removed, passed or failed, so that no removal
// anywhere follows it.
struct LinkRemoval {
    fs::path at;
    ~LinkRemoval() {
        if (!at.empty()) {
            remove_link(at);
        }
    }
};

class EntryRefusalTest : public ToolFixture, public ::testing::WithParamInterface<RefusalCase> {
  protected:
    // Every file under the sandbox with its content, the registry lock aside: a fork takes the
    // lock before it reads the registry.
    std::map<std::string, std::string> contents() const {
        std::map<std::string, std::string> files;
        for (const auto& file : all_files()) {
            if (!file.ends_with(".lock")) {
                files[file] = read_file(root_ / file);
            }
        }
        return files;
    }
};

TEST_P(EntryRefusalTest, RefusedNamingItAndNothingChanges) {
    const auto outside = root_ / "outside";
    write_file(outside / "live_context.md", "outside");
    write_file(outside / "LIVE_AGENT_IDS.json", single_agent_registry);
    write_file(context_file("src"), "ctx");
    write_registry(single_agent_registry);
    const auto at = home_ / GetParam().at;
    fs::create_directories(at.parent_path());
    fs::remove(at);  // the registry written above, where the case puts a link instead
    std::string link_error;
    switch (GetParam().entry) {
        case Entry::link_to_outside_dir:
            link_error = make_link(outside, at, true);
            break;
        case Entry::link_to_outside_file:
            link_error = make_link(outside / at.filename(), at, false);
            break;
        case Entry::directory:
            fs::create_directory(at);
            break;
    }
    const LinkRemoval removal{GetParam().entry == Entry::directory ? fs::path() : at};
    // Windows without the right to make links cannot show the refusal.
    if (!link_error.empty()) {
        GTEST_SKIP() << link_error;
    }
    const auto before = contents();
    const auto result = run_tool(GetParam().args);
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.out, "");
    // The tool names the path with the platform's separator throughout. A link that the system
    // does not show as one is found by the final path of what it opens.
    const std::string named = fs::path(at).make_preferred().string();
    if (GetParam().entry == Entry::directory) {
        EXPECT_TRUE(result.err.starts_with("error: " + named + " is ")) << result.err;
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    } else if (shows_as_link(at)) {
        EXPECT_EQ(result.err, "error: " + named + " is a symbolic link; links are not followed\n");
    } else {
        EXPECT_EQ(result.err, "error: " + named + " moved while in use; links are not followed\n");
    }
    EXPECT_EQ(contents(), before);
    EXPECT_TRUE(fs::exists(fs::symlink_status(at)));
}

const std::string agents = ".kesh/psyches/tracked/agents/";

INSTANTIATE_TEST_SUITE_P(Table, EntryRefusalTest,
                         ::testing::Values(RefusalCase{"fork_into_linked_agent_dir",
                                                       agents + "new",
                                                       Entry::link_to_outside_dir,
                                                       {"live", "fork", "src", "new"}},
                                           RefusalCase{"fork_from_linked_context",
                                                       agents + "lnk/live_context.md",
                                                       Entry::link_to_outside_file,
                                                       {"live", "fork", "lnk", "new"}},
                                           RefusalCase{"fork_with_linked_registry",
                                                       "repo/.claude/LIVE_AGENT_IDS.json",
                                                       Entry::link_to_outside_file,
                                                       {"live", "fork", "src", "new"}},
                                           RefusalCase{"clear_linked_agent_dir",
                                                       agents + "x",
                                                       Entry::link_to_outside_dir,
                                                       {"live", "clear-psyche", "x"}},
                                           RefusalCase{"clear_linked_context",
                                                       agents + "x/live_context.md",
                                                       Entry::link_to_outside_file,
                                                       {"live", "clear-psyche", "x"}},
                                           RefusalCase{"clear_directory_for_context",
                                                       agents + "x/live_context.md",
                                                       Entry::directory,
                                                       {"live", "clear-psyche", "x"}},
                                           RefusalCase{"download_linked_context",
                                                       agents + "x/live_context.md",
                                                       Entry::link_to_outside_file,
                                                       {"live", "psyche-download", "x"}},
                                           RefusalCase{"resolve_linked_agent_dir",
                                                       agents + "x",
                                                       Entry::link_to_outside_dir,
                                                       {"live", "pick-spec", "--resolve", "x"}},
                                           RefusalCase{"list_through_linked_component",
                                                       ".kesh/quorlery",
                                                       Entry::link_to_outside_dir,
                                                       {"live", "list", "--all"}},
                                           RefusalCase{"list_linked_session_dir",
                                                       ".kesh/quorlery/dorvik",
                                                       Entry::link_to_outside_dir,
                                                       {"live", "list", "--all"}}),
                         case_name<RefusalCase>);

}  // namespace
}  // namespace quorl::testing
