// fork: start a new agent from the stored context of an existing one.
#pragma once

#include <string>

#include "context.hpp"

namespace quorl {

// Refuses (exit 1) an unsafe source ("INVALID_SRC:"), an unsafe new identifier ("INVALID_NEW:"),
// a source without stored context ("NO_CONTEXT:") and a new agent that already has stored context
// ("NEW_EXISTS:"). Otherwise copies the context and records the new agent in the repository's
// registry.
int run_fork(const Context& context, const std::string& src, const std::string& new_id);

}  // namespace quorl
