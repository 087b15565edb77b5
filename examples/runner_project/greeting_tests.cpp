// A test program on the runner: tests of greetings and main. The tests of every file of the
// program register themselves; main hands them all to the runner.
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
    runner::assert_true_msg(greeting("Bo").ends_with('!'), "a greeting ends with '!'");
}

}  // namespace

int main(int argc, char** argv) {
    return runner::main(argc, argv, {runner::registered_tests(), "GREETING_"});
}
