// The twins of the built-in tests, written as scenario files in selftest/scenarios/: against
// every faulty tool, each built-in test and its twin `<name>_file` give the same verdict. This is
// what shows that a scenario file can say what the built-in tests say.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "golden_run.hpp"
#include "platform/process.hpp"

namespace golden {
namespace {

// A tool to judge: the faulty tool in one of its modes (empty: as the real tool), or a program
// that cannot be run as one.
struct TwinTool {
    std::string tool;
    std::string mode;
};

void PrintTo(const TwinTool& tool, std::ostream* out) {
    *out << tool.tool << " " << tool.mode;
}

std::vector<TwinTool> tools() {
    std::vector<TwinTool> all = {{SELFTEST_FAULTY_QUORL, ""},
                                 {SELFTEST_TWINS_DIR, "directory"},
                                 {std::string(SELFTEST_TWINS_DIR) + "/missing", "missing"}};
    platform::ProcessLaunch launch;
    launch.program = SELFTEST_FAULTY_QUORL;
    launch.args = {"--faulty-list-modes"};
    const platform::ProcessResult listed = platform::run_and_capture(launch);
    std::istringstream modes{std::string(listed.out.view())};
    for (std::string mode; std::getline(modes, mode);) {
        if (!mode.empty() && mode.back() == '\r') {
            mode.pop_back();
        }
        if (!mode.empty()) {
            all.push_back({SELFTEST_FAULTY_QUORL, mode});
        }
    }
    return all;
}

// "ok" or "FAILED" by test name, from the report's result lines.
std::map<std::string, std::string> verdicts(const std::string& report) {
    std::map<std::string, std::string> found;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t dots = line.find(" ... ");
        if (line.starts_with("test ") && dots != std::string::npos) {
            const std::string verdict = line.substr(dots + 5);
            if (verdict == "ok" || verdict == "FAILED") {
                found[line.substr(5, dots - 5)] = verdict;
            }
        }
    }
    return found;
}

class Twins : public testing::TestWithParam<TwinTool> {};

TEST_P(Twins, EachBuiltInTestAndItsTwinGiveTheSameVerdict) {
    const TwinTool& tool = GetParam();
    const ScratchDir scratch;
    EnvVars env = {{"GOLDEN_SCENARIOS", SELFTEST_TWINS_DIR}};
    // A limit only where the tool hangs: elsewhere a slow start under load would end one of a
    // pair and not the other.
    if (tool.mode.find("hang") != std::string::npos) {
        env.emplace_back("GOLDEN_TOOL_TIMEOUT", "5");
    }
    if (tool.tool == SELFTEST_FAULTY_QUORL) {
        env.emplace_back("FAULTY_MODE", tool.mode);
    }
    const GoldenRun run = run_golden_live(scratch, tool.tool, env, {"--test-threads", "8"});
    const std::map<std::string, std::string> found = verdicts(run.report);
    std::vector<std::string> names = built_in_tests_only();
    names.erase(names.begin());  // "--exact"
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ASSERT_EQ(found.count(name), 1u) << run.report << run.errors;
        ASSERT_EQ(found.count(name + "_file"), 1u) << run.report << run.errors;
        EXPECT_EQ(found.at(name + "_file"), found.at(name)) << run.report;
    }
    EXPECT_EQ(entries_of(scratch.tmp()), std::vector<std::string>{});
}

std::string tool_name(const testing::TestParamInfo<TwinTool>& info) {
    return info.param.mode.empty() ? std::string("correct") : info.param.mode;
}

INSTANTIATE_TEST_SUITE_P(Tools, Twins, testing::ValuesIn(tools()), tool_name);

}  // namespace
}  // namespace golden
