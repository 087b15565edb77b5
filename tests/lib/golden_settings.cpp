// The switches are strict: a value that is not one of those documented stops the run at start,
// so that a misspelt switch never silently does nothing (or, for the update mode, something).
#include "golden_settings.hpp"

#include <fmt/format.h>

#include <system_error>

#include "platform/environment.hpp"
#include "platform/path_text.hpp"

namespace golden {
namespace {

namespace fs = std::filesystem;

// `1` is on; empty (and, where `zero_is_off`, `0`) is off, as is an unset variable.
std::optional<std::string> read_switch(std::string_view name,
                                       const std::optional<std::string>& value, bool zero_is_off,
                                       bool& on) {
    on = false;
    if (!value || value->empty() || (zero_is_off && *value == "0")) {
        return std::nullopt;
    }
    if (*value == "1") {
        on = true;
        return std::nullopt;
    }
    return fmt::format("{} is `{}`, should be `1`{} or empty.", name, *value,
                       zero_is_off ? ", `0`" : "");
}

// `pending` asks for pending files instead of rewritten golden files; any other value is a switch.
std::optional<std::string> read_update(const std::optional<std::string>& value,
                                       GoldenSettings& settings) {
    if (value && *value == "pending") {
        settings.pending = true;
        return std::nullopt;
    }
    if (value && !value->empty() && *value != "1") {
        return fmt::format("{} is `{}`, should be `1`, `pending` or empty.", kUpdateVariable,
                           *value);
    }
    return read_switch(kUpdateVariable, value, false, settings.update);
}

}  // namespace

GoldenSettings read_golden_settings(const platform::EnvLookup& env, const fs::path& current_dir) {
    GoldenSettings settings;
    const auto first_error = [&settings](std::optional<std::string> error) {
        if (error && !settings.error) {
            settings.error = std::move(error);
        }
    };
    first_error(read_switch(kDetailsVariable, env(kDetailsVariable), true, settings.details));
    first_error(
        read_switch(kKeepSandboxVariable, env(kKeepSandboxVariable), true, settings.keep_sandbox));
    // A kept home is looked into after a failure: what failed in it belongs beside its path.
    settings.details = settings.details || settings.keep_sandbox;
    first_error(read_update(env(kUpdateVariable), settings));
    if (settings.update) {
        const std::optional<std::string> ci = env("CI");
        if (ci && !ci->empty()) {
            first_error(fmt::format(
                "{}=1 is refused because CI is set (`{}`): golden files are accepted on a "
                "developer's machine and committed, never rewritten by a CI run.",
                kUpdateVariable, *ci));
            settings.update = false;
        }
    }
    if (const std::optional<std::string> dir = env(kGoldenDirVariable); dir && !dir->empty()) {
        const fs::path given = platform::path_from_utf8(*dir);
        const fs::path path = given.is_absolute() ? given : current_dir / given;
        std::error_code error;
        if (!fs::is_directory(path, error)) {
            std::error_code exists_error;
            first_error(fmt::format(
                "{} is `{}`, should be a directory of golden files: {} {}.", kGoldenDirVariable,
                *dir, platform::path_to_utf8(path.lexically_normal()),
                fs::exists(path, exists_error) ? "is not a directory" : "does not exist"));
        } else {
            settings.golden_dir = path.lexically_normal();
        }
    }
    return settings;
}

std::string details_note() {
    return fmt::format(
        "or with `{}=1` to show the command, its output streams and the golden file's diff",
        kDetailsVariable);
}

const GoldenSettings& golden_settings() {
    static const GoldenSettings settings = [] {
        // The working directory only resolves a relative golden directory: every start, a
        // listing's too, reads these settings.
        const std::optional<std::string> dir = platform::get_env(kGoldenDirVariable);
        std::error_code error;
        const fs::path current = dir && !dir->empty() ? fs::current_path(error) : fs::path();
        return read_golden_settings(&platform::get_env, current);
    }();
    return settings;
}

std::optional<std::string> check_golden_settings() {
    return golden_settings().error;
}

}  // namespace golden
