// Not separated on Windows yet: the report shares standard output, as before.
#include "platform/stdout_separation.hpp"

namespace platform {

std::unique_ptr<StdoutSeparation> StdoutSeparation::start() {
    return nullptr;
}

}  // namespace platform
