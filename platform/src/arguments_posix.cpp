// The command line of a POSIX program is argv, bytes as given.
#include "platform/arguments.hpp"

namespace platform {

std::vector<std::string> process_arguments(int argc, char** argv) {
    return {argv, argv + argc};
}

}  // namespace platform
