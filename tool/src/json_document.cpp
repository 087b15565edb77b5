// Bounded-depth JSON parsing.
#include "json_document.hpp"

#include <fmt/format.h>

namespace quorl {

nlohmann::ordered_json parse_json_document(std::string_view text) {
    using Json = nlohmann::ordered_json;
    // The callback sees how many containers enclose each one as it opens, before it is built, so
    // a deep document is refused after at most max_json_depth levels of work.
    const Json::parser_callback_t bound = [](int depth, Json::parse_event_t event, Json&) {
        const bool opens =
            event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        if (opens && depth >= max_json_depth) {
            throw JsonRejected(fmt::format(
                "nested deeper than {} levels, more than the tool handles", max_json_depth));
        }
        return true;
    };
    try {
        return Json::parse(text, bound);
    } catch (const Json::parse_error& e) {
        throw JsonRejected(e.what());
    }
}

}  // namespace quorl
