// Entry point of golden_live: hands the arguments and the test registry to the runner.
#include <string>
#include <vector>

#include "golden_live.hpp"
#include "platform/arguments.hpp"
#include "runner/main.hpp"

int main(int argc, char** argv) {
    // As UTF-8 on every system: on Windows argv is in the ANSI code page.
    std::vector<std::string> args = platform::process_arguments(argc, argv);
    std::vector<char*> utf8_argv;
    for (std::string& arg : args) {
        utf8_argv.push_back(arg.data());
    }
    utf8_argv.push_back(nullptr);
    return runner::main(static_cast<int>(args.size()), utf8_argv.data(),
                        {golden::registry(), "GOLDEN_", {{golden::kToolTimeoutVariable, 1}}});
}
