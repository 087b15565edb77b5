// The engine's variables are read as the sharding ones are: only for runs, a value that is not
// valid text counting as not set.
#include "cli/test_engine.hpp"

#include <cstdio>
#include <system_error>

#include "platform/path_text.hpp"
#include "runner/text.hpp"

namespace runner {

// The value "a,,b," yields a and b; an unset or invalid value yields no words, which select_tests
// takes as no filter.
std::vector<std::string> read_engine_filters(const EnvLookup& env) {
    std::vector<std::string> words;
    const std::optional<std::string> value = env(kTestOnlyVariable);
    if (!value || !is_valid_utf8(*value)) {
        return words;
    }
    std::string_view rest = *value;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        // Without a comma the count is npos, which takes all that is left.
        const std::string_view word = rest.substr(0, comma);
        if (!word.empty()) {
            words.emplace_back(word);
        }
        // The last word needs its own case: npos + 1 wraps to 0, so substr would return the same
        // text and the loop would never end.
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    return words;
}

std::optional<std::filesystem::path> path_variable(const EnvLookup& env, std::string_view name) {
    std::optional<std::string> value = env(name);
    if (!value || value->empty()) {
        return std::nullopt;
    }
    return platform::path_from_utf8(*value);
}

void create_marker_file(const OutputPath& marker) {
    // Comes before the existence test, whose early return would skip it.
    marker.refuse_directory();
    if (marker.exists()) {
        return;
    }
    marker.create_parents();
    std::filesystem::path created;
    std::FILE* file = marker.create_beside(created);
    if (std::fclose(file) != 0) {
        std::error_code ignored;
        std::filesystem::remove(created, ignored);
        marker.fail("cannot create " + platform::path_to_utf8(marker.target()), errno);
    }
    // Reached only once the new file has closed without error.
    marker.replace_with(created);
}

void remove_marker_file(const OutputPath& marker) {
    std::error_code error;
    // A missing marker is not a regular file either, so removing it again does nothing.
    if (!std::filesystem::is_regular_file(marker.target(), error)) {
        return;
    }
    std::filesystem::remove(marker.target(), error);
    if (error) {
        marker.fail("cannot remove " + platform::path_to_utf8(marker.target()), error);
    }
}

}  // namespace runner
