// Forking an agent's stored context into a new agent.
#include "fork.hpp"

#include <fmt/format.h>
#include <fmt/ostream.h>

#include "family_home.hpp"
#include "file_io.hpp"
#include "identifier.hpp"
#include "registry.hpp"

namespace quorl {

int run_fork(const Context& context, const std::string& src, const std::string& new_id) {
    if (!is_safe_identifier(src)) {
        fmt::print(*context.err, "INVALID_SRC:{}\n", src);
        return 1;
    }
    if (!is_safe_identifier(new_id)) {
        fmt::print(*context.err, "INVALID_NEW:{}\n", new_id);
        return 1;
    }
    const auto home = family_home(context);
    const auto content = read_file_if_exists(stored_context_file(home, src));
    if (!content) {
        fmt::print(*context.err, "NO_CONTEXT:{}\n", src);
        return 1;
    }
    const auto target = stored_context_file(home, new_id);
    std::error_code ec;
    // Overwriting would silently lose the other agent's context.
    if (std::filesystem::exists(target, ec) || ec) {
        fmt::print(*context.err, "NEW_EXISTS:{}\n", new_id);
        return 1;
    }
    // Read and validate the registry before writing anything, so a malformed one stops the fork
    // with nothing changed.
    auto registry = load_registry(context.cwd);
    write_file_atomically(target, *content);
    record_agent(registry, new_id, context.now());
    try {
        save_registry(registry);
    } catch (...) {
        std::filesystem::remove(target, ec);
        std::filesystem::remove(target.parent_path(), ec);
        throw;
    }
    fmt::print(*context.out, "{}\n", new_id);
    fmt::print(*context.err, "Forked {} into {}.\n", src, new_id);
    return 0;
}

}  // namespace quorl
