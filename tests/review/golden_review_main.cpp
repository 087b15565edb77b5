// golden_review: walks the pending golden files that a pending run left, shows each one's diff
// and accepts, rejects or skips it; or does one of those to all of them for a script.
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/options.hpp"
#include "golden_inventory.hpp"
#include "golden_live.hpp"
#include "golden_settings.hpp"
#include "golden_update.hpp"
#include "locations.hpp"
#include "platform/arguments.hpp"
#include "platform/environment.hpp"
#include "platform/path_text.hpp"
#include "platform/signals.hpp"
#include "platform/stdio_divert.hpp"
#include "review_display.hpp"
#include "review_items.hpp"
#include "review_options.hpp"
#include "scenario/scenario_tests.hpp"
#include "term/output_sink_choice.hpp"

namespace golden {
namespace {

namespace fs = std::filesystem;

// The exit statuses a script can branch on. An error outranks files left over: list, prune and
// walk test had_error before they look at their count.
constexpr int kNothingPending = 0;
constexpr int kSomeLeft = 1;
constexpr int kError = 2;

// Held while a file is being changed: a stop request waits for the change to finish, so that an
// interrupted review leaves each file accepted, rejected or pending.
std::mutex g_changing;

// State shared by the actions of one run. console is built on *out, so out is declared first:
// members are destroyed in reverse order, and the sink must outlive the console that refers to it.
struct Review {
    ReviewOptions options;
    fs::path cwd;
    std::vector<fs::path> read;  // the golden files the tests read
    std::unique_ptr<runner::OutputSink> out;
    std::optional<runner::ConsoleWriter> console;  // over `out`, with colour when it is chosen
    bool had_error = false;

    void say(std::string_view text) const { out->write(text); }
    // Records the error without ending the run, so later items are still handled while the final
    // status becomes kError. The sink is flushed first so that lines already said come before the
    // error when both streams share a terminal.
    void error(std::string_view sentence) {
        had_error = true;
        out->flush();
        platform::write_to_standard_error(fmt::format("error: {}\n", sentence));
    }
};

enum class Decision { accept, reject, skip, quit };

// Carries out an accept or a reject and returns the sentence of a failure, or nothing on success.
// Each decision other than accept takes the reject branch, so walk must filter out skip and quit
// first. It must also hold back unreadable items, because item.read is dereferenced here.
std::optional<std::string> decide(Review& review, const PendingItem& item, Decision decision) {
    const std::lock_guard lock(g_changing);
    if (decision == Decision::accept) {
        // Only accepting is refused for a stale item; rejecting one goes ahead. When all items are
        // accepted at once, a stale one is thus reported, counted as left and turns the status
        // into kError.
        if (item.status == PendingStatus::stale) {
            return fmt::format("{}: no test reads {}, not accepted (--prune removes it)",
                               platform::path_to_utf8(item.pending),
                               platform::path_to_utf8(item.golden));
        }
        if (std::optional<std::string> error = accept_pending_file(item.pending, item.read->text)) {
            return error;
        }
        review.say(fmt::format("accepted: {}\n", platform::path_to_utf8(item.golden)));
    } else {
        if (std::optional<std::string> error = reject_pending_file(item.pending, item.read->text)) {
            return error;
        }
        review.say(fmt::format("rejected: {}\n", platform::path_to_utf8(item.pending)));
    }
    return std::nullopt;
}

// One answer from standard input: nothing at its end.
std::optional<Decision> ask(const Review& review) {
    // Asks again until an answer is known or the input ends. g_changing is not held here, so a
    // stop request need not wait for the person to answer.
    for (;;) {
        review.say("accept, reject, skip or quit? [a/r/s/q] ");
        // The prompt has no newline, so it is flushed by hand before the read blocks.
        review.out->flush();
        std::string line;
        int c = 0;
        while ((c = std::fgetc(stdin)) != EOF && c != '\n') {
            line += static_cast<char>(c);
        }
        // A last line without a newline still counts: input that ends right after "a" accepts the
        // item, and the next question then finds an empty line at the end.
        if (c == EOF && line.empty()) {
            review.say("\n");
            return std::nullopt;
        }
        // Drops the \r of a CRLF line and trailing blanks, so "a \r" reads as "a". A leading
        // blank, a capital letter or an empty line is asked again.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
            line.pop_back();
        }
        if (line == "a") {
            return Decision::accept;
        }
        if (line == "r") {
            return Decision::reject;
        }
        if (line == "s") {
            return Decision::skip;
        }
        if (line == "q") {
            return Decision::quit;
        }
        review.say("please answer a, r, s or q\n");
    }
}

std::vector<PendingItem> selected_items(const Review& review) {
    std::vector<PendingItem> items;
    for (PendingItem& item : gather_pending(golden_search_dirs(), review.read)) {
        if (selected(review.options.filters, review.cwd, item)) {
            items.push_back(std::move(item));
        }
    }
    return items;
}

std::vector<fs::path> selected_unused(const Review& review) {
    std::vector<fs::path> unused;
    for (const fs::path& file : unused_golden_files(golden_search_dirs(), review.read)) {
        if (selected(review.options.filters, review.cwd, file, "")) {
            unused.push_back(file);
        }
    }
    return unused;
}

// Changes no file. Unused golden files are shown but do not count towards the status: with one of
// them and no pending file, the output also says "nothing pending" and the status is 0.
int list(Review& review) {
    const std::vector<PendingItem> items = selected_items(review);
    for (const PendingItem& item : items) {
        if (item.status == PendingStatus::unreadable) {
            // The word is padded to eight columns so that the sentences line up: "unused" gets two
            // blanks more. An unreadable file stays a row of the listing on standard output, so
            // had_error is set directly instead of through error().
            review.say(fmt::format("{:8} {}\n", status_word(item.status), item.problem));
            review.had_error = true;
        } else {
            review.say(fmt::format("{:8} {}: {}\n", status_word(item.status),
                                   platform::path_to_utf8(item.pending), status_sentence(item)));
        }
    }
    for (const fs::path& file : selected_unused(review)) {
        review.say(
            fmt::format("{:8} {}: no test reads it\n", "unused", platform::path_to_utf8(file)));
    }
    if (items.empty()) {
        review.say("nothing pending\n");
    }
    return review.had_error ? kError : items.empty() ? kNothingPending : kSomeLeft;
}

// Works in two passes: both kinds of file are gathered and announced before the first removal, so
// neither search sees a half-pruned tree.
int prune(Review& review) {
    std::size_t left = 0;
    std::vector<fs::path> removals;
    for (const PendingItem& item : selected_items(review)) {
        if (item.status == PendingStatus::stale) {
            review.say(fmt::format("stale pending file: {} (no test reads {})\n",
                                   platform::path_to_utf8(item.pending),
                                   platform::path_to_utf8(item.golden)));
            removals.push_back(item.pending);
        } else {
            // Counts the pending files that still await a decision, unreadable ones included. With
            // one stale file removed and two others found, left is 2 and the status is kSomeLeft.
            ++left;
        }
    }
    for (const fs::path& file : selected_unused(review)) {
        review.say(fmt::format("unused golden file: {}\n", platform::path_to_utf8(file)));
        removals.push_back(file);
    }
    for (const fs::path& file : removals) {
        // Locked anew for each file, so a stop request can take effect between two removals
        // instead of waiting for the whole list.
        const std::lock_guard lock(g_changing);
        if (const std::optional<std::string> error = remove_unused_file(file)) {
            // A file that could not be removed is not added to left; had_error alone carries the
            // failure into the status.
            review.error(*error);
        } else {
            review.say(fmt::format("removed: {}\n", platform::path_to_utf8(file)));
        }
    }
    if (removals.empty()) {
        review.say("nothing to prune\n");
    }
    return review.had_error ? kError : left == 0 ? kNothingPending : kSomeLeft;
}

// Serves both the interactive review and the accept or reject of all items. left grows by one for
// each item that stays pending. Of five items, accepting the first, skipping the second and
// quitting at the third leaves 1 + 1 + 2 = 4.
int walk(Review& review) {
    const std::vector<PendingItem> items = selected_items(review);
    if (items.empty()) {
        review.say("nothing pending\n");
        return review.had_error ? kError : kNothingPending;
    }
    std::size_t left = 0;
    bool quit = false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const PendingItem& item = items[i];
        // After a quit the loop runs on only to count. Unreadable files further down are then not
        // reported and do not turn the status into an error.
        if (quit) {
            ++left;
            continue;
        }
        // Must come before the switch: such an item has no content to show or decide on, even when
        // all items are to be accepted or rejected.
        if (item.status == PendingStatus::unreadable) {
            review.error(item.problem);
            ++left;
            continue;
        }
        std::optional<Decision> decision;
        switch (review.options.action) {
            case ReviewAction::accept:
                decision = Decision::accept;
                break;
            case ReviewAction::reject:
                decision = Decision::reject;
                break;
            default:
                show_pending(*review.console, item, i + 1, items.size());
                decision = ask(review);
        }
        // The end of standard input acts as a quit, so a script that pipes in a single "a" settles
        // one item and leaves the rest pending.
        if (!decision || *decision == Decision::quit) {
            quit = true;
            ++left;
            continue;
        }
        if (*decision == Decision::skip) {
            ++left;
            continue;
        }
        // A failed change is reported and its item counted as left, then the walk goes on with the
        // next one.
        if (const std::optional<std::string> error = decide(review, item, *decision)) {
            review.error(*error);
            ++left;
        }
    }
    review.say(left == 0 ? std::string("nothing left pending\n")
                         : fmt::format("{} pending file{} left\n", left, left == 1 ? "" : "s"));
    return review.had_error ? kError : left == 0 ? kNothingPending : kSomeLeft;
}

// GOLDEN_DIR as golden_live reads it: a directory that does not exist is an error here too.
std::optional<std::string> golden_dir_error() {
    const std::optional<std::string> dir = platform::get_env(kGoldenDirVariable);
    // An unset or empty variable is no error, and neither is a value for which the settings hold a
    // directory.
    if (!dir || dir->empty() || golden_settings().golden_dir) {
        return std::nullopt;
    }
    return fmt::format("{} is `{}`: that directory does not exist", kGoldenDirVariable, *dir);
}

int review_main(const std::vector<std::string>& args) {
    const auto parsed = parse_review_options(args);
    if (const auto* error = std::get_if<std::string>(&parsed)) {
        platform::write_to_standard_error(fmt::format("error: {}\n", *error));
        return kError;
    }
    Review review;
    review.options = std::get<ReviewOptions>(parsed);
    // Answered before the directory and the scenario files are checked, so help can be had even
    // when those are broken. A failed flush gives kError.
    if (review.options.action == ReviewAction::help) {
        std::fputs(review_help().c_str(), platform::console_stdout());
        return std::fflush(platform::console_stdout()) == 0 ? kNothingPending : kError;
    }
    if (const std::optional<std::string> error = golden_dir_error()) {
        platform::write_to_standard_error(fmt::format("error: {}\n", *error));
        return kError;
    }
    // Without every scenario file read, their golden files would look unread, and be pruned.
    const ProgramRegistry& tests = program_registry();
    if (!tests.errors.empty()) {
        for (const std::string& line : tests.errors) {
            platform::write_to_standard_error(line + "\n");
        }
        return kError;
    }
    std::error_code error;
    // This overload does not throw: on failure cwd is an empty path and the review goes on.
    review.cwd = fs::current_path(error);
    review.read = golden_files_read();
    const runner::ColorChoice choice =
        review.options.color == ReviewColor::always  ? runner::ColorChoice::always
        : review.options.color == ReviewColor::never ? runner::ColorChoice::never
                                                     : runner::ColorChoice::auto_;
    const runner::EnvLookup env = [](std::string_view name) { return platform::get_env(name); };
    const bool terminal = platform::stdout_is_terminal();
    const bool use_color = runner::decide_use_color(choice, false, terminal);
    // say() and error() dereference out, so the failures above write to standard error themselves.
    // The console needs the sink in place, and walk needs the console.
    review.out = runner::make_output_sink(env, use_color, platform::console_stdout());
    review.console.emplace(*review.out, use_color, terminal);
    int status = kError;
    switch (review.options.action) {
        case ReviewAction::list:
            status = list(review);
            break;
        case ReviewAction::prune:
            status = prune(review);
            break;
        default:
            status = walk(review);
    }
    review.out->flush();
    return status;
}

}  // namespace
}  // namespace golden

int main(int argc, char** argv) {
    platform::hold_stop_requests();
    // A stop waits for the file being changed, then ends the review by its signal.
    platform::install_stop_handling(
        [](int signal, platform::StopRequest) {
            // The lock is still held while the process is being ended, so the review cannot start
            // another change in between.
            const std::lock_guard lock(golden::g_changing);
            platform::end_by_signal(signal);
        },
        std::chrono::milliseconds(5000));
    // Turns an exception that reaches main into a message and kError; uncaught, it would end the
    // program through std::terminate.
    try {
        return golden::review_main(platform::process_arguments(argc, argv));
    } catch (const std::exception& error) {
        platform::write_to_standard_error(fmt::format("error: {}\n", error.what()));
        return golden::kError;
    }
}
