// Registry entries of tests declared with RUNNER_TEST, and the program's self-registered tests.
#include "runner/declare.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace runner {
namespace {

struct Declared {
    DeclaredTest test;
    std::string_view project_root;
};

// Made on first use: registrations run as the program's files are initialised, in any order.
std::vector<Declared>& declared_tests() {
    static std::vector<Declared> tests;
    return tests;
}

std::string_view relative_to(std::string_view file, std::string_view root) {
    if (!root.empty() && file.size() > root.size() && file.starts_with(root)) {
        file.remove_prefix(root.size());
        while (!file.empty() && (file.front() == '/' || file.front() == '\\')) {
            file.remove_prefix(1);
        }
    }
    return file;
}

}  // namespace

namespace detail {

Registration::Registration(const DeclaredTest& test, std::string_view project_root) {
    declared_tests().push_back({test, project_root});
}

}  // namespace detail

Registry registered_tests() {
    static const std::vector<TestEntry> entries = [] {
        // Stable: two tests of one name keep their order, and the refusal names both. Sorted
        // as declared, before the entries are made: moving these small records is cheaper than
        // moving entries with their functions, and every start of a program does it.
        std::vector<Declared> declared = declared_tests();
        std::stable_sort(
            declared.begin(), declared.end(),
            [](const Declared& a, const Declared& b) { return a.test.name < b.test.name; });
        std::vector<TestEntry> made;
        made.reserve(declared.size());
        for (const Declared& one : declared) {
            made.push_back(
                test_entry(one.test, relative_to(one.test.file, one.project_root), TestKind::unit));
        }
        return made;
    }();
    return entries;
}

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
    entry.declared_file = test.file;
    return entry;
}

}  // namespace runner
