// Stored context of tracked agents: list-psyches, psyche-download and clear-psyche.
#pragma once

#include <string>
#include <vector>

#include "context.hpp"

namespace quorl {

// Identifiers of tracked agents that have stored context, sorted.
std::vector<std::string> psyche_ids(const std::filesystem::path& home);

int run_list_psyches(const Context& context);
int run_psyche_download(const Context& context, const std::string& id);
int run_clear_psyche(const Context& context, const std::string& id);

}  // namespace quorl
