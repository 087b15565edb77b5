// The rest of the protocol that test engines speak with the programs they run: their filter,
// their scratch space and output directory, and the file that tells a premature exit apart.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/options.hpp"
#include "core/output_path.hpp"

namespace runner {

inline constexpr std::string_view kTestOnlyVariable = "TESTBRIDGE_TEST_ONLY";
inline constexpr std::string_view kPrematureExitFileVariable = "TEST_PREMATURE_EXIT_FILE";
inline constexpr std::string_view kUndeclaredOutputsDirVariable = "TEST_UNDECLARED_OUTPUTS_DIR";

// The engine's filter words: TESTBRIDGE_TEST_ONLY split at commas, empty words left out.
std::vector<std::string> read_engine_filters(const EnvLookup& env);

// The path a variable names, when it is set to a non-empty value.
std::optional<std::filesystem::path> path_variable(const EnvLookup& env, std::string_view name);

// Creates the file (and the directories above it) unless something exists under the name, which
// is kept as it is. Throws OutputPathError.
void create_marker_file(const OutputPath& marker);

// Removes the marker when it is a regular file; a device or a pipe is left alone. Throws
// OutputPathError.
void remove_marker_file(const OutputPath& marker);

}  // namespace runner
