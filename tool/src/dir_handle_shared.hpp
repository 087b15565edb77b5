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

// Throws the refusal of `path`: a link is never followed; anything else is not the `expected` kind.
[[noreturn]] void refuse_kind(const std::filesystem::path& path, EntryKind kind,
                              std::string_view expected);

// A fresh hidden name beside `target` for a file written whole and then renamed over it.
std::string temp_name_for(const std::string& target);

}  // namespace quorl
