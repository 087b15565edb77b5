// golden_review's command line: what to do with the pending golden files, and which of them.
#pragma once

#include <string>
#include <variant>
#include <vector>

namespace golden {

enum class ReviewAction { interactive, accept, reject, list, prune, help };
enum class ReviewColor { auto_, always, never };

struct ReviewOptions {
    ReviewAction action = ReviewAction::interactive;
    ReviewColor color = ReviewColor::auto_;
    // Golden or pending file paths and test names; empty: every pending file.
    std::vector<std::string> filters;
};

// The options, or the error's sentence.
std::variant<ReviewOptions, std::string> parse_review_options(const std::vector<std::string>& args);

// The text of --help.
std::string review_help();

}  // namespace golden
