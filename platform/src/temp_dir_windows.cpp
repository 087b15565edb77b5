// Exclusive creation of randomly named directories under the Windows temporary directory.
#include <windows.h>

#include <string>
#include <system_error>

#include "platform/temp_dir.hpp"
#include "temp_dir_name.hpp"
#include "windows_text.hpp"

namespace platform {

// The directory gets the default security of the temporary directory, which lies in the user's
// own profile and is the user's alone.
std::filesystem::path create_unique_temp_dir(std::string_view prefix) {
    // A separator or a drive colon would place the directory elsewhere.
    if (prefix.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos) {
        throw std::system_error(std::make_error_code(std::errc::invalid_argument),
                                "temporary directory prefix contains '/', '\\', ':' or NUL");
    }
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    const std::wstring wide_prefix = windows::widen(prefix);
    for (int attempt = 0; attempt < max_temp_name_attempts; ++attempt) {
        std::filesystem::path candidate =
            base / (wide_prefix + windows::widen(random_temp_name_part()));
        if (CreateDirectoryW(candidate.c_str(), nullptr)) {
            return candidate;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS) {
            throw std::system_error(
                windows::error_from_windows(error),
                "cannot create directory " + windows::narrow(candidate.native()));
        }
    }
    throw std::system_error(std::make_error_code(std::errc::file_exists),
                            "too many temporary files exist");
}

}  // namespace platform
