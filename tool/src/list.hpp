// list: the agents that are online, and with --all the offline ones too.
#pragma once

#include "context.hpp"

namespace quorl {

// Without --all: one online agent identifier per line. With --all: "<id>\tonline" or
// "<id>\toffline" per line, covering session records and the repository's registry. Nothing to
// show: a hint on stderr, exit 0.
int run_list(const Context& context, bool all);

}  // namespace quorl
