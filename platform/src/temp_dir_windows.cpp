// Exclusive creation of randomly named directories under the Windows temporary directory.
#include <windows.h>

#include <string>
#include <system_error>

#include "extended_path.hpp"
#include "platform/temp_dir.hpp"
#include "temp_dir_name.hpp"
#include "windows_text.hpp"

namespace platform {
namespace {

// Past this length a home's deepest files would pass the 260 characters that plain Windows paths
// are held to: the home is then given in the extended-length form, which has no such limit.
constexpr std::size_t longest_plain_base = 160;

std::wstring variable(const wchar_t* name) {
    std::wstring value(256, L'\0');
    for (;;) {
        const DWORD length =
            GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
        if (length < value.size()) {
            value.resize(length);  // 0 when unset
            return value;
        }
        value.resize(length);  // the size needed, terminator included
    }
}

std::wstring windows_directory() {
    std::wstring dir(MAX_PATH, L'\0');
    const UINT length = GetWindowsDirectoryW(dir.data(), static_cast<UINT>(dir.size()));
    dir.resize(length < dir.size() ? length : 0);
    return dir;
}

// A test engine's scratch space for the test (TEST_TMPDIR) first, then the order of the system's
// own GetTempPath, read here because that call cuts a longer value short: the first of TMP, TEMP
// and USERPROFILE that is set and not empty, else the Windows directory. Relative values are made
// absolute, against the current directory.
std::filesystem::path temp_base() {
    std::wstring base;
    for (const wchar_t* name : {L"TEST_TMPDIR", L"TMP", L"TEMP", L"USERPROFILE"}) {
        base = variable(name);
        if (!base.empty()) {
            break;
        }
    }
    if (base.empty()) {
        base = windows_directory();
    }
    if (windows::is_verbatim(base)) {
        return windows::extended_path(base);
    }
    std::wstring full = windows::extended_path(base);
    if (full.size() > longest_plain_base || !windows::is_verbatim(full)) {
        return full;
    }
    // Back to the plain form the user gave: `\\?\C:\x` as C:\x, `\\?\UNC\s\x` as \\s\x.
    if (full.starts_with(L"\\\\?\\UNC\\")) {
        return L"\\\\" + full.substr(8);
    }
    return full.substr(4);
}

}  // namespace

// The directory gets the default security of the temporary directory, which lies in the user's
// own profile and is the user's alone.
std::filesystem::path create_unique_temp_dir(std::string_view prefix) {
    // A separator or a drive colon would place the directory elsewhere.
    if (prefix.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos) {
        throw std::system_error(std::make_error_code(std::errc::invalid_argument),
                                "temporary directory prefix contains '/', '\\', ':' or NUL");
    }
    const std::filesystem::path base = temp_base();
    const std::wstring wide_prefix = windows::widen(prefix);
    for (int attempt = 0; attempt < max_temp_name_attempts; ++attempt) {
        std::filesystem::path candidate =
            base / (wide_prefix + windows::widen(random_temp_name_part()));
        if (CreateDirectoryW(windows::extended_path(candidate).c_str(), nullptr)) {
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
