// Listing, printing and removing stored context.
#include "psyche.hpp"

#include <fmt/format.h>
#include <fmt/ostream.h>

#include <algorithm>

#include "family_home.hpp"
#include "file_io.hpp"
#include "identifier.hpp"
#include "tool_error.hpp"

namespace quorl {

std::vector<std::string> psyche_ids(const std::filesystem::path& home) {
    std::vector<std::string> ids;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(tracked_agents_dir(home), ec), end;
         !ec && it != end; it.increment(ec)) {
        auto name = it->path().filename().string();
        std::error_code file_ec;
        if (is_safe_identifier(name) &&
            std::filesystem::is_regular_file(it->path() / "live_context.md", file_ec)) {
            ids.push_back(std::move(name));
        }
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

int run_list_psyches(const Context& context) {
    const auto ids = psyche_ids(family_home(context));
    if (ids.empty()) {
        *context.err << "No psyche agents.\n";
        return 0;
    }
    for (const auto& id : ids) {
        *context.out << id << '\n';
    }
    return 0;
}

int run_psyche_download(const Context& context, const std::string& id) {
    if (!is_safe_identifier(id)) {
        fmt::print(*context.err, "INVALID_ID:{}\n", id);
        return 1;
    }
    const auto content = read_file_if_exists(stored_context_file(family_home(context), id));
    if (!content) {
        fmt::print(*context.err, "NO-CONTEXT:{}\n", id);
        return 1;
    }
    context.out->write(content->data(), static_cast<std::streamsize>(content->size()));
    return 0;
}

int run_clear_psyche(const Context& context, const std::string& id) {
    if (!is_safe_identifier(id)) {
        fmt::print(*context.err, "INVALID_ID:{}\n", id);
        return 1;
    }
    const auto file = stored_context_file(family_home(context), id);
    std::error_code ec;
    if (!std::filesystem::remove(file, ec)) {
        if (ec) {
            throw ToolError(fmt::format("cannot remove {}: {}", file.string(), ec.message()));
        }
        fmt::print(*context.err, "No stored context for {}; nothing to clear.\n", id);
        return 0;
    }
    // The agent directory goes too once it is empty; other files in it are not ours to remove.
    std::filesystem::remove(file.parent_path(), ec);
    fmt::print(*context.err, "Cleared stored context for {}.\n", id);
    return 0;
}

}  // namespace quorl
