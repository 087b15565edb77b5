// The screen of one pending file: what it is, where from, and the diff that a failure's details
// show, in the colours the reports give it, through the runner's console writer.
#include "review_display.hpp"

#include <fmt/format.h>

#include "platform/path_text.hpp"
#include "runner/text_diff.hpp"
#include "runner/text_style.hpp"

namespace golden {
// Puts a judged pending item into words and onto the console: a word for listings, a sentence for
// its state, and a screen with its paths, record and diff. The screen prints that sentence for a
// state other than ready. The sentence depends on status and record agreeing: for ready, changed
// and stale items it opens `read` without a check, and for an unreadable one it falls back on the
// stored problem.
std::string_view status_word(PendingStatus status) {
    switch (status) {
        case PendingStatus::ready:
            return "pending";
        case PendingStatus::golden_changed:
            return "changed";
        case PendingStatus::stale:
            return "stale";
        case PendingStatus::unreadable:
            break;
    }
    return "error";
}

std::string status_sentence(const PendingItem& item) {
    switch (item.status) {
        case PendingStatus::ready:
            return fmt::format("written by {}", item.read->record.test);
        case PendingStatus::golden_changed:
            return fmt::format("written by {}; {} changed since: accepting is refused",
                               item.read->record.test, platform::path_to_utf8(item.golden));
        case PendingStatus::stale:
            return fmt::format("written by {}; no test reads {}", item.read->record.test,
                               platform::path_to_utf8(item.golden));
        case PendingStatus::unreadable:
            break;
    }
    return item.problem;
}

void show_pending(runner::ConsoleWriter& out, const PendingItem& item, std::size_t number,
                  std::size_t count) {
    out.plain(fmt::format("[{}/{}] golden file: {}\n", number, count,
                          platform::path_to_utf8(item.golden)));
    out.plain(fmt::format("  pending file: {}\n", platform::path_to_utf8(item.pending)));
    // Without a record there are no bytes to compare, so the screen ends after the two paths.
    if (!item.read) {
        return;
    }
    const PendingRecord& record = item.read->record;
    out.plain(fmt::format("  test: {}\n  tool: {}\n", record.test, record.tool));
    if (item.status != PendingStatus::ready) {
        out.colored(fmt::format("  {}\n", status_sentence(item)), runner::kYellow);
    }
    // The golden file is looked up again here, so the diff can differ from what the item's status
    // was judged on.
    const GoldenState state = golden_state(item.golden);
    const std::string diff = runner::unified_diff(
        state.content.value_or(""), record.bytes,
        {state.content ? platform::path_to_utf8(item.golden)
                       : fmt::format("{} (none yet)", platform::path_to_utf8(item.golden)),
         platform::path_to_utf8(item.pending)},
        3, true);
    // This happens, for instance, when the golden file already holds the pending bytes, which
    // `gather_pending` judges ready.
    if (diff.empty()) {
        out.plain("(no difference)\n");
        return;
    }
    // `captured` takes the text and its style spans apart, so the styled diff is split first.
    const runner::StyledText styled = runner::take_styles(diff);
    out.captured(styled.text, styled.spans);
}

}  // namespace golden
