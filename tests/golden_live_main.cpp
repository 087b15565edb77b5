// Entry point of golden_live: hands the arguments and the test registry to the runner.
#include "golden_live.hpp"
#include "golden_settings.hpp"
#include "golden_update.hpp"
#include "runner/main.hpp"

int main(int argc, char** argv) {
    const int status = runner::main(argc, argv,
                                    {golden::registry(),
                                     "GOLDEN_",
                                     {{golden::kToolTimeoutVariable, 1}},
                                     &golden::check_golden_settings});
    // A run that stopped at its start (an invalid setting) updated nothing and says nothing.
    if (golden::golden_settings().update && !golden::golden_settings().error) {
        golden::print_update_summary();
    }
    return status;
}
