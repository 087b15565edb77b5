// Removing a directory with everything in it, with as few descriptors as the system allows and
// without ever following a symbolic link out of the tree.
#pragma once

#include <filesystem>
#include <system_error>

namespace platform {

// Removes `path` (a directory with its content, or a single file or link) and returns the first
// error met, having removed all it could. What is already gone counts as removed, so a tree that
// someone else removes at the same time comes out without an error. Holds at most one descriptor
// at a time, whatever the depth: a process at its descriptor limit still gets its tree removed.
std::error_code remove_tree(const std::filesystem::path& path);

}  // namespace platform
