// What the directory handles of every system share: the refusal of an entry of the wrong kind and
// the names of temporary files.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "dir_handle.hpp"

namespace quorl {

// A path as the tool's UTF-8 text, for messages.
std::string path_text(const std::filesystem::path& path);

// The path that the tool's UTF-8 text names. On Windows it is made wide from UTF-8: a plain
// string would be read one byte per character there. Throws std::filesystem::filesystem_error
// for text that is not valid UTF-8 on Windows.
std::filesystem::path path_of_text(std::string_view text);

// Throws the refusal of `path`: a link is never followed; anything else is not the `expected` kind.
[[noreturn]] void refuse_kind(const std::filesystem::path& path, EntryKind kind,
                              std::string_view expected);

// A fresh hidden name beside `target` for a file written whole and then renamed over it.
std::string temp_name_for(const std::string& target);

}  // namespace quorl
