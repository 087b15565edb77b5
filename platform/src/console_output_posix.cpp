// A POSIX terminal takes bytes as they are: nothing to change, nothing to put back.
#include "platform/console_output.hpp"

namespace platform {

void use_utf8_console_output() {}

void restore_console_output() {}

}  // namespace platform
