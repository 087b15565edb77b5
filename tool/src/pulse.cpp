// Waiting for a change under the family home, by polling a snapshot of its tree.
#include "pulse.hpp"

#include <fmt/format.h>
#include <fmt/ostream.h>

#include <algorithm>

#include "family_home.hpp"

namespace quorl {
namespace {

// The first path that differs between two snapshots, in path order.
std::string first_difference(const TreeSnapshot& before, const TreeSnapshot& after) {
    auto a = before.begin();
    auto b = after.begin();
    while (a != before.end() && b != after.end()) {
        if (a->first != b->first) {
            return std::min(a->first, b->first);
        }
        if (!(a->second == b->second)) {
            return a->first;
        }
        ++a;
        ++b;
    }
    return a != before.end() ? a->first : b->first;
}

}  // namespace

TreeSnapshot snapshot_tree(const std::filesystem::path& root) {
    TreeSnapshot snapshot;
    std::error_code ec;
    using Options = std::filesystem::directory_options;
    std::filesystem::recursive_directory_iterator it(root, Options::skip_permission_denied, ec);
    // Entries vanishing under us end the walk early; the next poll sees the difference.
    for (std::filesystem::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
        std::error_code entry_ec;
        EntryStamp stamp;
        // A directory's own time changes with every entry added or removed below it; those
        // entries are in the snapshot themselves, and naming them says more than the directory.
        if (!it->is_directory(entry_ec)) {
            stamp.modified = it->last_write_time(entry_ec);
            stamp.size = it->file_size(entry_ec);
        }
        snapshot.emplace(std::filesystem::relative(it->path(), root, entry_ec).generic_string(),
                         stamp);
    }
    return snapshot;
}

int run_pulse_wait(const Context& context, std::uint32_t seconds) {
    if (seconds < min_pulse_seconds) {
        fmt::print(*context.err, "Minimum pulse period is {} seconds (got {}).\n",
                   min_pulse_seconds, seconds);
        return 1;
    }
    const auto home = family_home(context);
    const auto before = snapshot_tree(home);
    const auto deadline = context.now() + std::chrono::seconds{seconds};
    for (;;) {
        const auto remaining =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - context.now());
        if (remaining <= std::chrono::milliseconds{0}) {
            fmt::print(*context.out, "timeout: no pulse within {} seconds\n", seconds);
            return 0;
        }
        context.sleep(std::min(remaining, pulse_poll_interval));
        const auto after = snapshot_tree(home);
        if (after != before) {
            fmt::print(*context.out, "pulse: {}\n", first_difference(before, after));
            return 0;
        }
    }
}

}  // namespace quorl
