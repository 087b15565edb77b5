// Tests whose names hold the characters of CTest's language: each must become exactly one CTest
// test that runs exactly it.
#include <vector>

#include "runner/test_entry.hpp"

namespace adopter {

std::vector<runner::TestEntry> odd_names() {
    std::vector<runner::TestEntry> entries;
    for (const char* name : {"odd;name $x", "ends in \\", "[", "]=]", "with spaces", "quote\"d",
                             "${CMAKE_COMMAND}", "semi;colon;s", "back\\;slash"}) {
        runner::TestEntry& entry = entries.emplace_back();
        entry.name = name;
        entry.source_path = "odd_names.cpp";
        entry.kind = runner::TestKind::unit;
        entry.body = [] { return 0; };
    }
    return entries;
}

}  // namespace adopter
