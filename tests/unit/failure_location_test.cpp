// Holds golden_live's sources to the rule that golden_live.cpp states: every statement that can
// fail one of the fourteen is written there. The sources, as the build lists them, are scanned.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "golden_live.hpp"
#include "locations.hpp"
#include "platform/path_text.hpp"
#include "scratch_files.hpp"

namespace golden {
namespace {

namespace fs = std::filesystem;

bool is_identifier_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool is_raw_prefix(std::string_view token) {
    return token == "R" || token == "u8R" || token == "uR" || token == "UR" || token == "LR";
}

// The source with comments and the contents of string and character literals blanked, line
// breaks kept, so that a check named in a comment or a message is not taken for a check.
std::string code_only(std::string_view source) {
    std::string code(source);
    const auto blank = [&code](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to && i < code.size(); ++i) {
            if (code[i] != '\n') {
                code[i] = ' ';
            }
        }
    };
    // Where the run of identifier characters that ends just before `at` begins.
    const auto token_start = [&source](std::size_t at) {
        while (at > 0 && is_identifier_char(source[at - 1])) {
            --at;
        }
        return at;
    };
    std::size_t i = 0;
    while (i < source.size()) {
        const char c = source[i];
        if (source.substr(i, 2) == "//") {
            const std::size_t end = std::min(source.find('\n', i), source.size());
            blank(i, end);
            i = end;
        } else if (source.substr(i, 2) == "/*") {
            const std::size_t close = source.find("*/", i + 2);
            const std::size_t end = close == std::string_view::npos ? source.size() : close + 2;
            blank(i, end);
            i = end;
        } else if (c == '"' && is_raw_prefix(source.substr(token_start(i), i - token_start(i)))) {
            // A raw string: R"delimiter( ... )delimiter", with any prefix before the R.
            const std::size_t open = source.find('(', i);
            const std::string closing =
                ")" + std::string(source.substr(i + 1, open - i - 1)) + "\"";
            const std::size_t close = source.find(closing, open);
            const std::size_t end =
                close == std::string_view::npos ? source.size() : close + closing.size();
            blank(i + 1, end - 1);
            i = end;
        } else if (c == '"' || (c == '\'' && !std::isdigit(static_cast<unsigned char>(
                                                 source[token_start(i)])))) {
            // A string or character literal; a quote inside a number separates digits.
            std::size_t end = i + 1;
            while (end < source.size() && source[end] != c && source[end] != '\n') {
                end += source[end] == '\\' ? std::size_t{2} : std::size_t{1};
            }
            blank(i + 1, end);
            i = end + 1;
        } else {
            ++i;
        }
    }
    return code;
}

// Names through which a statement can end a test with a location: the runner's checks and
// failures, the failure itself, and the location type, whose default arguments record the
// caller's position wherever the caller is written.
bool can_fail(std::string_view name) {
    return name == "fail" || name.starts_with("fail_") || name.starts_with("assert_") ||
           name == "TestFailure" || name == "SourceLocation" || name == "source_location" ||
           name.starts_with("__builtin_LINE");
}

// Each such name in the code, as "{line}: {name}".
std::vector<std::string> failing_statements(std::string_view source) {
    const std::string code = code_only(source);
    std::vector<std::string> found;
    std::size_t line = 1;
    for (std::size_t i = 0; i < code.size();) {
        if (code[i] == '\n') {
            ++line;
            ++i;
        } else if (is_identifier_char(code[i])) {
            std::size_t end = i;
            while (end < code.size() && is_identifier_char(code[end])) {
                ++end;
            }
            const std::string_view name = std::string_view(code).substr(i, end - i);
            if (can_fail(name) && std::isdigit(static_cast<unsigned char>(name.front())) == 0) {
                found.push_back(std::to_string(line) + ": " + std::string(name));
            }
            i = end;
        } else {
            ++i;
        }
    }
    return found;
}

// The scan itself: a check it missed would let a moved check pass unseen.
TEST(FailureLocation, ScanFindsChecksInCodeOnly) {
    struct ScanCase {
        std::string source;
        std::vector<std::string> found;
    };
    const std::vector<ScanCase> cases = {
        {"runner::fail(\"x\");", {"1: fail"}},
        {"if (a) {\n    runner::assert_eq_msg(a, b, \"m\");\n}", {"2: assert_eq_msg"}},
        {"runner::fail_required_step(e);\nrunner::fail_absent_value();",
         {"1: fail_required_step", "2: fail_absent_value"}},
        {"throw runner::TestFailure(m, l);", {"1: TestFailure"}},
        {"void f(runner::SourceLocation at = runner::SourceLocation::current());",
         {"1: SourceLocation", "1: SourceLocation"}},
        {"auto at = std::source_location::current();", {"1: source_location"}},
        // Named, not written: in comments, messages and literals, or as part of another word.
        {"// runner::fail(\"x\");\n/* assert_eq(a, b)\n fail() */ f();", {}},
        {"const char* m = \"runner::fail(\\\"a\\\")\";", {}},
        {"bool failed = true; std::string failure; int fail2; assert(x);", {}},
        // Literals that would open or close a string in the wrong place.
        {"const auto s = R\"j(\")\" runner::fail(x); )j\"; fail(y);", {"1: fail"}},
        {"const auto s = u8R\"(a \" b)\"; assert_eq(a, b);", {"1: assert_eq"}},
        {"char q = '\"'; runner::assert_eq(a, b);", {"1: assert_eq"}},
        {"char e = '\\''; fail(x);", {"1: fail"}},
        {"int n = 1'000'000; runner::fail_absent_value();", {"1: fail_absent_value"}},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(failing_statements(c.source), c.found);
    }
}

// The sources of the golden_live program, as the build lists them.
std::vector<fs::path> program_sources() {
    std::istringstream list(read_all(platform::path_from_utf8(GOLDEN_LIVE_SOURCES)));
    std::vector<fs::path> sources;
    for (std::string line; std::getline(list, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty()) {
            sources.push_back(
                (project_root() / "tests" / platform::path_from_utf8(line)).lexically_normal());
        }
    }
    return sources;
}

TEST(FailureLocation, EveryFailingStatementIsInTheFileTheRegistryNames) {
    std::set<fs::path> registry_files;
    for (const runner::TestEntry& entry : registry()) {
        std::string path(entry.source_path);
        std::replace(path.begin(), path.end(), '\\', '/');
        registry_files.insert((project_root() / platform::path_from_utf8(path)).lexically_normal());
    }
    ASSERT_EQ(registry_files.size(), 1u);
    const fs::path& registry_file = *registry_files.begin();

    const std::vector<fs::path> sources = program_sources();
    EXPECT_NE(std::find(sources.begin(), sources.end(), registry_file), sources.end())
        << registry_file << " is not among the program's sources";
    for (const fs::path& source : sources) {
        SCOPED_TRACE(platform::path_to_utf8(source));
        const std::string text = read_all(source);
        ASSERT_FALSE(text.empty()) << "unreadable, or empty";
        const std::vector<std::string> found = failing_statements(text);
        if (source == registry_file) {
            EXPECT_FALSE(found.empty()) << "the scan sees none of the checks written there";
        } else {
            EXPECT_EQ(found, std::vector<std::string>{})
                << "these can fail a test, and a failure raised in this file is reported at this "
                   "file, while every report of the fourteen names "
                << registry_file.filename() << ", the path of their registry entries";
        }
    }
}

}  // namespace
}  // namespace golden
