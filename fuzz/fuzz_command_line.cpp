// Fuzzes the command-line parser: the input, split at NUL bytes, is the argument list, checked
// against a fixed environment that permits unstable options and sets every variable.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.hpp"
#include "core/fatal_error.hpp"

namespace {

const runner::EnvNames kNames("FUZZ_");

// Valid and invalid values alike, so that every reading step is reached.
const std::map<std::string, std::string, std::less<>> kEnv = {
    {"FUZZ_UNSTABLE", ""},        {"FUZZ_NOCAPTURE", "0"},     {"FUZZ_SHUFFLE", "1"},
    {"FUZZ_SHUFFLE_SEED", "+12"}, {"FUZZ_TIME_UNIT", "10,20"}, {"FUZZ_TIME_INTEGRATION", "1,2,3"},
};

std::optional<std::string> lookup(std::string_view name) {
    const auto it = kEnv.find(name);
    if (it == kEnv.end()) {
        return std::nullopt;
    }
    return it->second;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> args;
    std::size_t start = 0;
    while (start <= input.size()) {
        const std::size_t end = std::min(input.find('\0', start), input.size());
        args.emplace_back(input.substr(start, end - start));
        start = end + 1;
    }
    try {
        const runner::ParseResult result = runner::parse_command_line(args, lookup, kNames);
        if (result.kind == runner::ParseResult::Kind::options) {
            // The thread count is read only for runs; exercise it on every accepted line too.
            (void)runner::resolve_thread_count(result.options, lookup, kNames, 4);
        }
    } catch (const runner::FatalError&) {
        // Invalid variables stop the runner by design.
    }
    return 0;
}
