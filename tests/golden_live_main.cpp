// Entry point of golden_live: hands the arguments and the test registry to the runner.
#include "golden_live.hpp"
#include "runner/main.hpp"

int main(int argc, char** argv) {
    return runner::main(argc, argv,
                        {golden::registry(), "GOLDEN_", {{golden::kToolTimeoutVariable, 1}}});
}
