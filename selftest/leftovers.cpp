// What a run of golden_live could leave behind, and the check that a run left nothing.
#include "leftovers.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "tool_process.hpp"

namespace golden {

// Turns the file "tool-123" into a note with tool 123 and reads parent and child from its text, in
// that order. std::stoi throws if no number follows the prefix. A note that cannot be opened
// leaves parent and child at 0.
std::vector<ToolNote> tool_notes(const ScratchDir& scratch) {
    std::vector<ToolNote> notes;
    for (const std::string& name : entries_of(scratch.dump())) {
        // A note still being written has another name.
        if (!name.starts_with("tool-") || name.ends_with(".part")) {
            continue;
        }
        ToolNote note;
        note.tool = std::stoi(name.substr(5));
        std::ifstream(scratch.dump() / name) >> note.parent >> note.child;
        notes.push_back(note);
    }
    return notes;
}

std::vector<ToolNote> wait_for_tools(const ScratchDir& scratch, std::size_t count) {
    std::vector<ToolNote> notes;
    // Sleeps before each look, so the wait lasts 2000 times 10 ms, about 20 seconds, at the
    // longest. A count of 0 returns an empty list without looking.
    for (int i = 0; i < 2000 && notes.size() < count; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        notes = tool_notes(scratch);
    }
    return notes;
}

void expect_nothing_left(const ScratchDir& scratch) {
    EXPECT_EQ(entries_of(scratch.tmp()), std::vector<std::string>{})
        << "left behind in the temporary directory";
    // These checks do not stop at the first failure, so one call reports each process that is
    // still there.
    for (const ToolNote& note : tool_notes(scratch)) {
        EXPECT_TRUE(process_ends(note.tool)) << "tool process " << note.tool << " still runs";
        EXPECT_TRUE(process_ends(note.child))
            << "process " << note.child << " of tool " << note.tool << " still runs";
    }
}

std::string describe(const GoldenRun& run) {
    return fmt::format("golden_live status {} signal {}\n--- stdout ---\n{}--- stderr ---\n{}",
                       run.status ? std::to_string(*run.status) : "none", run.signal, run.report,
                       run.errors);
}

}  // namespace golden
