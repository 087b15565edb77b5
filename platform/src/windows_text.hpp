// UTF-8 <-> UTF-16 for the Windows API, and Windows error codes as portable error codes.
#pragma once

#include <string>
#include <string_view>
#include <system_error>

namespace platform::windows {

// UTF-16 of well-formed UTF-8; anything else throws std::system_error (invalid_argument), so
// that a name is never silently changed on its way to the system.
std::wstring widen(std::string_view utf8);

// UTF-8 of UTF-16 text. An unpaired surrogate is kept as its own three-byte form, which is not
// valid UTF-8: a caller that checks for valid Unicode then sees it as invalid, as it is.
std::string narrow(std::wstring_view utf16);

// A Windows error code as the portable error the POSIX side would report for the same cause
// (not found, permission denied, ...), else as a system error with the Windows code.
std::error_code error_from_windows(unsigned long code);

[[noreturn]] void throw_last_error(const std::string& what);

}  // namespace platform::windows
