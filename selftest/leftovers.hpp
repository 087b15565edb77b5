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

// No sandbox home in the temporary directory, and every noted process gone.
void expect_nothing_left(const ScratchDir& scratch);

// A run's status and both streams, for a failure message.
std::string describe(const GoldenRun& run);

}  // namespace golden
