// Terminal descriptions from the compiled terminfo database: the file reader, the directory
// search and the built-in description used under mintty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/options.hpp"

namespace runner {

// A compiled description that cannot be used: wrong magic, truncated, inconsistent sizes.
class TerminfoFormatError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One terminal's capabilities by their short names ("setaf", "colors", ...). Absent and
// cancelled capabilities are simply not in the maps; extended capabilities sit beside the
// standard ones.
struct TerminfoDescription {
    std::vector<std::string> names;  // the first is the primary name
    std::map<std::string, bool, std::less<>> booleans;
    std::map<std::string, std::int32_t, std::less<>> numbers;
    std::map<std::string, std::string, std::less<>> strings;

    bool has_flag(std::string_view name) const { return booleans.contains(name); }
    std::optional<std::int32_t> number(std::string_view name) const;
    const std::string* string(std::string_view name) const;  // null when absent
};

// Larger files are refused unread: no valid description comes near this size, and the reader
// must not be made to allocate whatever a hostile file claims.
inline constexpr std::size_t kMaxTerminfoFileSize = 32768;

// Parses a compiled description in the legacy (16-bit numbers) or the extended-number (32-bit)
// format, with or without the extended-capability section. Throws TerminfoFormatError.
TerminfoDescription parse_terminfo(std::string_view bytes);

// The directories searched for descriptions, in order, before checking which exist.
std::vector<std::filesystem::path> terminfo_search_dirs(const EnvLookup& env);

// The first existing file for `term` in the search directories, under both the character and
// the hexadecimal subdirectory forms; nothing for an unusable name.
std::optional<std::filesystem::path> find_terminfo_file(std::string_view term,
                                                        const EnvLookup& env);

// Reads and parses one file; nothing when it is missing, unreadable, oversized or malformed.
std::optional<TerminfoDescription> read_terminfo_file(const std::filesystem::path& path);

// The small description used when mintty runs without a database entry.
TerminfoDescription mintty_builtin_description();

// The description for the terminal named by TERM: nothing when TERM is unset, else the database
// entry, else under MSYSCON=mintty.exe the built-in one, else nothing.
std::optional<TerminfoDescription> find_terminal_description(const EnvLookup& env);

}  // namespace runner
