// Extended-length paths for the Windows API.
#include "extended_path.hpp"

#include <windows.h>

#include <algorithm>

namespace platform::windows {

bool is_verbatim(std::wstring_view path) {
    return path.size() >= 4 && (path[0] == L'\\' || path[0] == L'/') &&
           (path[1] == L'\\' || path[1] == L'/') && (path[2] == L'?' || path[2] == L'.') &&
           (path[3] == L'\\' || path[3] == L'/');
}

std::wstring extended_path(const std::filesystem::path& path) {
    const std::wstring& native = path.native();
    if (native.empty() || is_verbatim(native)) {
        // Taken literally from here on, where `/` would be part of a name; no name holds one, so
        // the program's joins with `/` still mean what they say.
        std::wstring verbatim = native;
        if (native.size() > 4 && native[2] == L'?') {
            std::replace(verbatim.begin() + 4, verbatim.end(), L'/', L'\\');
        }
        return verbatim;
    }
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetFullPathNameW(native.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) {
            return native;  // the system cannot read it either: its own error comes at the use
        }
        if (length < full.size()) {
            full.resize(length);
            break;
        }
        full.resize(length);  // the size needed, terminator included
    }
    if (is_verbatim(full)) {
        return full;  // a device, such as \\.\NUL for NUL
    }
    if (full.starts_with(L"\\\\")) {
        // A share, \\server\share\...: the pair of separators becomes UNC\.
        return L"\\\\?\\UNC\\" + full.substr(2);
    }
    if (full.size() >= 2 && full[1] == L':') {
        return L"\\\\?\\" + full;
    }
    return full;
}

namespace {

// `\\?\C:\x` as C:\x, `\\?\UNC\s\x` as \\s\x; anything else as it is.
std::wstring plain_form(const std::wstring& path) {
    if (path.starts_with(L"\\\\?\\UNC\\")) {
        return L"\\\\" + path.substr(8);
    }
    if (path.starts_with(L"\\\\?\\")) {
        return path.substr(4);
    }
    return path;
}

}  // namespace

std::wstring current_directory_form(const std::filesystem::path& dir) {
    const std::wstring full = extended_path(dir);
    std::wstring plain = plain_form(full);
    if (plain.size() < MAX_PATH - 1) {
        return plain;
    }
    std::wstring short_form(full.size() + 1, L'\0');
    const DWORD length =
        GetShortPathNameW(full.c_str(), short_form.data(), static_cast<DWORD>(short_form.size()));
    if (length == 0 || length >= short_form.size()) {
        return plain;
    }
    short_form.resize(length);
    short_form = plain_form(short_form);
    return short_form.size() < MAX_PATH - 1 ? short_form : plain;
}

}  // namespace platform::windows
