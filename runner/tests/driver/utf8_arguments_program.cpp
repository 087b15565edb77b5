// A program as an adopter writes one: argv straight to runner::main, and no manifest, so that on
// Windows its argv is in the ANSI code page, where "Zoő" becomes its look-alike "Zoo".
#include <vector>

#include "runner/main.hpp"

int main(int argc, char** argv) {
    std::vector<runner::TestEntry> tests(2);
    tests[0].name = "Zoo";
    tests[1].name = "Zoő";
    for (runner::TestEntry& test : tests) {
        test.body = [] { return 0; };
    }
    return runner::main(argc, argv, {tests, "UTF8_ARGUMENTS_"});
}
