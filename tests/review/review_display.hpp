// How golden_review shows a pending file and names its state.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "report/console_pieces.hpp"
#include "review_items.hpp"

namespace golden {

// The state's word in a listing: "pending", "changed", "stale" or "error".
std::string_view status_word(PendingStatus status);
// What the state means for this file ("written by golden_list_empty; ...").
std::string status_sentence(const PendingItem& item);

// "[N/COUNT] golden file: ...", the pending file, the test, the tool, the state when it is not
// ready, and the diff from the golden file as it is now to the pending bytes.
void show_pending(runner::ConsoleWriter& out, const PendingItem& item, std::size_t number,
                  std::size_t count);

}  // namespace golden
