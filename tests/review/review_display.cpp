// The screen of one pending file: what it is, where from, and the diff in the colours of what
// each line is, through the runner's output sink (terminfo, the Windows console or plain text).
#include "review_display.hpp"

#include <fmt/format.h>

#include "runner/text_diff.hpp"

namespace golden {
namespace {

void write_in(runner::OutputSink& out, runner::Color color, std::string_view text) {
    if (out.supports_color()) {
        out.set_color(color);
        out.write(text);
        out.reset();
    } else {
        out.write(text);
    }
}

// The diff, each line in the colour of what it is.
void show_diff(runner::OutputSink& out, std::string_view diff) {
    std::size_t at = 0;
    while (at < diff.size()) {
        const std::size_t end = diff.find('\n', at);
        const std::size_t next = end == std::string_view::npos ? diff.size() : end + 1;
        const std::string_view line = diff.substr(at, next - at);
        if (line.starts_with("---") || line.starts_with("+++")) {
            out.write(line);
        } else if (line.starts_with("@@")) {
            write_in(out, runner::kCyan, line);
        } else if (line.starts_with("-")) {
            write_in(out, runner::kRed, line);
        } else if (line.starts_with("+")) {
            write_in(out, runner::kGreen, line);
        } else {
            out.write(line);
        }
        at = next;
    }
}

}  // namespace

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
                               item.read->record.test, item.golden.string());
        case PendingStatus::stale:
            return fmt::format("written by {}; no test reads {}", item.read->record.test,
                               item.golden.string());
        case PendingStatus::unreadable:
            break;
    }
    return item.problem;
}

void show_pending(runner::OutputSink& out, const PendingItem& item, std::size_t number,
                  std::size_t count) {
    out.write(fmt::format("[{}/{}] golden file: {}\n", number, count, item.golden.string()));
    out.write(fmt::format("  pending file: {}\n", item.pending.string()));
    if (!item.read) {
        return;
    }
    const PendingRecord& record = item.read->record;
    out.write(fmt::format("  test: {}\n  tool: {}\n", record.test, record.tool));
    if (item.status != PendingStatus::ready) {
        write_in(out, runner::kYellow, fmt::format("  {}\n", status_sentence(item)));
    }
    const GoldenState state = golden_state(item.golden);
    const std::string before = state.content.value_or("");
    const std::string diff = runner::unified_diff(
        before, record.bytes,
        {state.content ? item.golden.string() : fmt::format("{} (none yet)", item.golden.string()),
         item.pending.string()});
    show_diff(out, diff.empty() ? "(no difference)\n" : diff);
}

}  // namespace golden
