// Symbolic links for the tests that show the tool refusing them, made the way each system can.
#pragma once

#include <filesystem>
#include <string>

namespace quorl::testing {

// Makes `at` a symbolic link to `target` (a directory or a file). Returns why it could not be
// made, empty when it was: on some systems no link can be made at all.
std::string make_link(const std::filesystem::path& target, const std::filesystem::path& at,
                      bool directory);

// Whether the system shows `at` as a link to a program that looks without following it (wine shows
// a host link to a file as that file).
bool shows_as_link(const std::filesystem::path& at);

// Removes a link that make_link made, never what it points to.
void remove_link(const std::filesystem::path& at);

}  // namespace quorl::testing
