// The checks a launch passes before any system call.
#include "launch_check.hpp"

#include <string>
#include <system_error>

namespace platform {

void reject_nul(std::string_view text, std::string_view what) {
    if (text.find('\0') != std::string_view::npos) {
        throw std::system_error(std::make_error_code(std::errc::invalid_argument),
                                std::string(what) + " contains a NUL byte");
    }
}

void check_launch(const ProcessSpec& launch) {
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
}

}  // namespace platform
