// A test program on the runner: three tests, their registry and main.
#include <array>
#include <string>

#include "runner/assert.hpp"
#include "runner/declare.hpp"
#include "runner/main.hpp"

namespace {

std::string greeting(const std::string& name) {
    return name.empty() ? "Hello!" : "Hello, " + name + "!";
}

RUNNER_TEST(greets_by_name) {
    runner::assert_eq(greeting("Ada"), "Hello, Ada!");
}

RUNNER_TEST(greets_nobody_in_particular) {
    runner::assert_eq(greeting(""), "Hello!");
}

RUNNER_TEST(greeting_ends_with_a_bang) {
    runner::assert_eq_msg(greeting("Bo").ends_with('!'), true, "a greeting ends with '!'");
}

// The registry is sorted by name; the runner refuses to start otherwise.
runner::Registry registry() {
    const auto entry = [](const runner::DeclaredTest& test) {
        return runner::test_entry(test, "greeting_tests.cpp", runner::TestKind::unit);
    };
    static const std::array entries = {
        entry(greeting_ends_with_a_bang),
        entry(greets_by_name),
        entry(greets_nobody_in_particular),
    };
    return entries;
}

}  // namespace

int main(int argc, char** argv) {
    return runner::main(argc, argv, {registry(), "GREETING_"});
}
