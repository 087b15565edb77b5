// The checks a launch passes before any system call.
#include "launch_check.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {
namespace {

// Narrow text, or a path in the system's own characters (wide on some systems).
template <typename Char>
void reject_nul(const std::basic_string<Char>& text, std::string_view what) {
    if (text.find(Char{}) != std::basic_string<Char>::npos) {
        throw std::system_error(std::make_error_code(std::errc::invalid_argument),
                                std::string(what) + " contains a NUL byte");
    }
}

}  // namespace

void check_launch(const ProcessLaunch& launch) {
    if (launch.program.empty()) {
        // Same as a file that does not exist, whichever way the program would be looked up.
        throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory),
                                "cannot start an empty program name");
    }
    reject_nul(launch.program, "program name");
    for (const auto& arg : launch.args) {
        reject_nul(arg, "argument");
    }
    for (const auto& [name, value] : launch.env_overrides) {
        if (name.empty() || name.find('=') != std::string::npos) {
            throw std::system_error(std::make_error_code(std::errc::invalid_argument),
                                    "invalid environment variable name '" + name + "'");
        }
        reject_nul(name, "environment variable name");
        reject_nul(value, "environment variable value");
    }
    if (launch.working_dir) {
        reject_nul(launch.working_dir->native(), "working directory");
    }
}

}  // namespace platform
