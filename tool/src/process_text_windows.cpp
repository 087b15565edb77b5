// The wide command line and environment of Windows as UTF-8. The tool keeps this copy of the
// conversion so that it builds on its own, without golden_live's platform layer.
#include <windows.h>
// After windows.h, whose definitions it needs.
#include <shellapi.h>

#include <fmt/format.h>

#include <memory>
#include <string_view>

#include "process_text.hpp"
#include "tool_error.hpp"

namespace quorl {
namespace {

// Fails on an unpaired surrogate instead of replacing it: a replaced name would be another name.
std::optional<std::string> utf8_of(std::wstring_view wide) {
    if (wide.empty()) {
        return std::string();
    }
    const int size =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(),
                            static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return std::nullopt;
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()),
                        text.data(), size, nullptr, nullptr);
    return text;
}

std::wstring wide_of(std::string_view text) {
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        wide.data(), size);
    return wide;
}

}  // namespace

// argv is the ANSI code page's rendering of the same command line and is not used.
std::vector<std::string> process_arguments(int, char**) {
    int count = 0;
    const std::unique_ptr<LPWSTR, decltype(&LocalFree)> wide(
        CommandLineToArgvW(GetCommandLineW(), &count), &LocalFree);
    if (!wide) {
        throw ToolError("cannot read the command line");
    }
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) {
        auto arg = utf8_of(wide.get()[i]);
        if (!arg) {
            throw ToolError(fmt::format("argument {} is not valid Unicode", i));
        }
        args.push_back(std::move(*arg));
    }
    return args;
}

std::filesystem::path process_directory() {
    std::wstring dir(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(dir.size()), dir.data());
        if (length == 0) {
            return {};
        }
        if (length < dir.size()) {
            dir.resize(length);
            break;
        }
        dir.resize(length);  // the size needed, terminator included
    }
    if (dir.starts_with(L"\\\\?\\")) {
        return dir;
    }
    // From the plain form: wine expands no short name behind `\\?\`.
    std::wstring long_form(32768, L'\0');
    const DWORD length =
        GetLongPathNameW(dir.c_str(), long_form.data(), static_cast<DWORD>(long_form.size()));
    if (length == 0 || length >= long_form.size()) {
        return dir;
    }
    long_form.resize(length);
    if (long_form.size() < MAX_PATH - 12) {
        return long_form;  // short enough for every call
    }
    return long_form.starts_with(L"\\\\") ? L"\\\\?\\UNC\\" + long_form.substr(2)
                                          : L"\\\\?\\" + long_form;
}

std::optional<std::string> process_environment(const std::string& name) {
    const std::wstring wide_name = wide_of(name);
    std::wstring value(256, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                                     static_cast<DWORD>(value.size()));
        if (length == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
                return std::nullopt;
            }
            return std::string();
        }
        if (length < value.size()) {
            value.resize(length);
            break;
        }
        value.resize(length);  // the size needed, terminator included
    }
    auto text = utf8_of(value);
    if (!text) {
        throw ToolError(fmt::format("{} is not valid Unicode", name));
    }
    return text;
}

}  // namespace quorl
