// What a run of golden_live could leave behind (sandbox homes, tool processes), found through the
// notes the faulty tools leave, and the check that a run left nothing.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "golden_run.hpp"

namespace golden {

// One tool run that started a process of its own (see faulty_quorl.cpp).
struct ToolNote {
    int tool = 0;    // the tool's process
    int parent = 0;  // the process that started it: golden_live
    int child = 0;   // the process it left holding its output
};

std::vector<ToolNote> tool_notes(const ScratchDir& scratch);

// Waits (boundedly) until `count` tool runs have noted themselves; fewer when they never do.
std::vector<ToolNote> wait_for_tools(const ScratchDir& scratch, std::size_t count);

// What counts as left behind (the soak's judge, soak/judge.py, states the same rule): any entry
// of the run's temporary directory (its sandbox homes and whatever is in them), a temporary
// report file beside XML_OUTPUT_FILE (`<file>.<random>.tmp`), and any process the run started
// that still lives once the run has ended and its processes have had a moment to go. A run ended
// by SIGKILL is excused. This checks the first and the last (the processes: each noted tool and
// the process it left holding its output); a test that sets XML_OUTPUT_FILE checks that the
// report's directory holds the document alone.
void expect_nothing_left(const ScratchDir& scratch);

// A run's status and both streams, for a failure message.
std::string describe(const GoldenRun& run);

}  // namespace golden
