// Arguments and environment are bytes on POSIX systems: they pass unchanged.
#include <cstdlib>

#include "process_text.hpp"

namespace quorl {

std::vector<std::string> process_arguments(int argc, char** argv) {
    return {argv + (argc > 0 ? 1 : 0), argv + argc};
}

std::filesystem::path process_directory() {
    std::error_code error;
    return std::filesystem::current_path(error);
}

std::optional<std::string> process_environment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value != nullptr ? std::optional<std::string>{value} : std::nullopt;
}

}  // namespace quorl
