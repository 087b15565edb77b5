// Reading one scenario file: its TOML text becomes a Scenario, or every fault found in it, each
// with its line and column, so that a bad file is refused whole and says where it is wrong.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scenario/scenario.hpp"

namespace golden::scenario {

// One fault of a scenario file or directory; `at` is absent when it is about the whole of it.
struct LoadError {
    std::string file;  // as reports name it; empty when `what` names the place itself
    std::optional<Position> at;
    std::string what;

    // "error: {file}:{line}:{column}: {what}", "error: {file}: {what}" or "error: {what}".
    std::string line() const;
};

struct ParsedScenario {
    std::optional<Scenario> scenario;  // set when `errors` is empty
    std::vector<LoadError> errors;
};

// The scenario of `text`, read from `file` (absolute) and named `source_path` in reports. Its
// name is the file's stem unless the file gives one.
ParsedScenario parse_scenario(std::string_view text, const std::filesystem::path& file,
                              const std::string& source_path);

// The scenario files' extension.
inline constexpr std::string_view kScenarioExtension = ".toml";

}  // namespace golden::scenario
