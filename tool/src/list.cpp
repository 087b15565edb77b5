// Listing online and offline agents.
#include "list.hpp"

#include <algorithm>
#include <set>
#include <string>

#include "family_home.hpp"
#include "registry.hpp"
#include "session_record.hpp"

namespace quorl {

int run_list(const Context& context, bool all) {
    const auto home = family_home(context);
    std::set<std::string> ids;
    for (auto& id : session_ids(home)) {
        ids.insert(std::move(id));
    }
    if (all) {
        for (const auto& entry : load_registry(context.cwd).entries) {
            ids.insert(entry.id);
        }
    }
    // Every record is read before anything is printed: a malformed one fails the command with
    // nothing on stdout rather than after part of the listing.
    std::string listing;
    for (const auto& id : ids) {
        const bool online = read_live_session(home, id, context).has_value();
        if (all) {
            listing += id + (online ? "\tonline\n" : "\toffline\n");
        } else if (online) {
            listing += id + '\n';
        }
    }
    *context.out << listing;
    if (listing.empty()) {
        *context.err << (all ? "No live agents known.\n"
                             : "No online live agents. Pass --all to include offline.\n");
    }
    return 0;
}

}  // namespace quorl
