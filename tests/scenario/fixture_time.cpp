// Relative times are what make a registry fixture mean the same on every day it runs.
#include "scenario/fixture_time.hpp"

#include <cctype>
#include <charconv>
#include <cstdint>

#include "fixture_texts.hpp"

namespace golden::scenario {
namespace {

// Reads a fixture's time and writes the timestamp it stands for. Parsing tries the fixed form
// first and then the relative one, and keeps the text as written in both cases. The distance is
// set for the relative form alone, and its presence is what later decides between copying the text
// and counting back from the run's start.
bool digits_at(std::string_view text, std::size_t from, std::size_t count) {
    for (std::size_t i = from; i < from + count; ++i) {
        // The cast matters: `isdigit` is undefined for negative `char` values.
        if (i >= text.size() || std::isdigit(static_cast<unsigned char>(text[i])) == 0) {
            return false;
        }
    }
    return true;
}

// The length is tested first, which keeps the fixed positions after it inside the text.
bool is_timestamp(std::string_view text) {
    return text.size() == 20 && digits_at(text, 0, 4) && text[4] == '-' && digits_at(text, 5, 2) &&
           text[7] == '-' && digits_at(text, 8, 2) && text[10] == 'T' && digits_at(text, 11, 2) &&
           text[13] == ':' && digits_at(text, 14, 2) && text[16] == ':' && digits_at(text, 17, 2) &&
           text[19] == 'Z';
}

}  // namespace

std::optional<FixtureTime> parse_fixture_time(std::string_view text) {
    if (is_timestamp(text)) {
        return FixtureTime{std::string(text), std::nullopt};
    }
    constexpr std::string_view suffix = " ago";
    // The shortest relative time has one digit and a unit before the suffix: `3h ago`, 6
    // characters.
    if (!text.ends_with(suffix) || text.size() < suffix.size() + 2) {
        return std::nullopt;
    }
    // For `15m ago`, 7 - 4 - 1 leaves `15`, and the character after it, `m`, is the unit.
    const std::string_view amount = text.substr(0, text.size() - suffix.size() - 1);
    const char unit = text[amount.size()];
    std::uint32_t count = 0;
    const auto [end, error] = std::from_chars(amount.data(), amount.data() + amount.size(), count);
    // Up to some ten thousand years: far enough back for any fixture, and it fits the clock.
    if (error != std::errc() || end != amount.data() + amount.size() || count > 4'000'000) {
        return std::nullopt;
    }
    // Widened before multiplying: 4,000,000 days are 345,600,000,000 seconds, too many for 32
    // bits.
    std::int64_t seconds = count;
    switch (unit) {
        case 's':
            break;
        case 'm':
            seconds *= 60;
            break;
        case 'h':
            seconds *= 3600;
            break;
        case 'd':
            seconds *= 86400;
            break;
        default:
            return std::nullopt;
    }
    return FixtureTime{std::string(text), std::chrono::seconds(seconds)};
}

std::string fixture_timestamp(const FixtureTime& time,
                              std::chrono::system_clock::time_point start) {
    if (!time.ago) {
        return time.written;
    }
    return format_registry_timestamp(start - *time.ago);
}

}  // namespace golden::scenario
