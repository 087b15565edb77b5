// Where a failure is reported: the registry's path inside the test's own file, the failing file
// relative to the project root elsewhere.
#include "driver/failure_path.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace runner {
namespace {

TEST(FailurePath, OwnFileKeepsTheRecordedPathOthersTheirOwnRelativeToTheRoot) {
    struct Case {
        const char* source_path;
        const char* declared_file;
        const char* failing_file;
        const char* expected;
    };
    const std::vector<Case> cases = {
        // golden_live: its own file, recorded with a backslash, stays as recorded.
        {"tests\\golden_live.cpp", "/p/tests/golden_live.cpp", "/p/tests/golden_live.cpp",
         "tests\\golden_live.cpp"},
        {"tests/loc.cpp", "/p/tests/loc.cpp", "/p/tests/helper.hpp", "tests/helper.hpp"},
        {"tests\\loc.cpp", "/p/tests/loc.cpp", "/p/include/helper.hpp", "include/helper.hpp"},
        {"loc.cpp", "C:\\p\\loc.cpp", "C:/p/sub/helper.hpp", "sub/helper.hpp"},
        // Outside the root, or no root to be found: as the compiler named it.
        {"tests/loc.cpp", "/p/tests/loc.cpp", "/usr/include/helper.hpp", "/usr/include/helper.hpp"},
        {"other.cpp", "/p/tests/loc.cpp", "/p/tests/helper.hpp", "/p/tests/helper.hpp"},
        {"oc.cpp", "/p/tests/loc.cpp", "/p/tests/helper.hpp", "/p/tests/helper.hpp"},
        // An entry made by hand knows no declaring file: the recorded path, as always.
        {"tests/loc.cpp", "", "/p/tests/helper.hpp", "tests/loc.cpp"},
        {"", "/p/tests/loc.cpp", "/p/tests/helper.hpp", "/p/tests/helper.hpp"},
    };
    for (const Case& c : cases) {
        TestEntry entry;
        entry.source_path = c.source_path;
        entry.declared_file = c.declared_file;
        EXPECT_EQ(failure_path(entry, c.failing_file), c.expected) << c.failing_file;
    }
}

}  // namespace
}  // namespace runner
