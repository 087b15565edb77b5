// Registry entries of tests declared with RUNNER_TEST.
#include "runner/declare.hpp"

namespace runner {

// The span covers the name on one line, its end column one past the last byte: a four-byte name at
// column 6 ends at 10. Fields not set here keep their defaults.
TestEntry test_entry(const DeclaredTest& test, std::string_view source_path, TestKind kind) {
    TestEntry entry;
    entry.name = test.name;
    entry.source_path = source_path;
    entry.start_line = test.line;
    entry.start_col = test.name_column;
    entry.end_line = test.line;
    entry.end_col = test.name_column + static_cast<std::uint32_t>(test.name.size());
    entry.kind = kind;
    entry.body = returning_unit(test.body);
    return entry;
}

}  // namespace runner
