// golden_live's own switches for the moment a test fails: details after each failure report,
// an update mode that rewrites the golden files or writes pending files for review, another
// golden directory, and sandbox homes kept for a person to look into. Read once; checked when a
// run starts.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/environment.hpp"

namespace golden {

inline constexpr std::string_view kDetailsVariable = "GOLDEN_DETAILS";
inline constexpr std::string_view kUpdateVariable = "GOLDEN_UPDATE";
inline constexpr std::string_view kGoldenDirVariable = "GOLDEN_DIR";
inline constexpr std::string_view kKeepSandboxVariable = "GOLDEN_KEEP_SANDBOX";

struct GoldenSettings {
    bool details = false;                             // GOLDEN_DETAILS=1, or GOLDEN_KEEP_SANDBOX=1
    bool update = false;                              // GOLDEN_UPDATE=1, and not refused
    bool pending = false;                             // GOLDEN_UPDATE=pending
    bool keep_sandbox = false;                        // GOLDEN_KEEP_SANDBOX=1
    std::optional<std::filesystem::path> golden_dir;  // GOLDEN_DIR, absolute
    // Why the settings cannot run; nothing when they can.
    std::optional<std::string> error;
};

// The settings as `env` gives them (the process environment below); a relative GOLDEN_DIR is
// made absolute against `current_dir`.
GoldenSettings read_golden_settings(const platform::EnvLookup& env,
                                    const std::filesystem::path& current_dir);

// The words the first failure report's note ends with while the details are off: the variable
// that turns them on and what they show.
std::string details_note();

// The process's settings, read on first use.
const GoldenSettings& golden_settings();

// For the runner's start check: the settings' error, if any.
std::optional<std::string> check_golden_settings();

}  // namespace golden
