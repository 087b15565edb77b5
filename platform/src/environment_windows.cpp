// Environment variables and terminal detection on Windows.
#include <windows.h>

#include <vector>

#include "platform/environment.hpp"
#include "platform/terminal_pipe.hpp"
#include "windows_text.hpp"

namespace platform {

std::optional<std::string> get_env(std::string_view name) {
    if (name.empty() || name.find_first_of(std::string_view("=\0", 2)) != std::string_view::npos) {
        return std::nullopt;
    }
    std::wstring wide_name;
    try {
        wide_name = windows::widen(name);
    } catch (const std::system_error&) {
        return std::nullopt;  // no variable has a name that is not Unicode
    }
    std::vector<wchar_t> value(256);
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
            return windows::narrow(std::wstring_view(value.data(), length));
        }
        value.resize(length);  // the size needed, terminator included
    }
}

// A console, or a pipe of an msys or cygwin pseudo-terminal (their terminals are pipes).
bool stdout_is_terminal() {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) {
        return false;
    }
    const DWORD type = GetFileType(out);
    if (type == FILE_TYPE_CHAR) {
        DWORD mode = 0;
        return GetConsoleMode(out, &mode) != 0;
    }
    if (type != FILE_TYPE_PIPE) {
        return false;
    }
    struct {
        FILE_NAME_INFO info;
        wchar_t room[MAX_PATH];
    } name{};
    if (!GetFileInformationByHandleEx(out, FileNameInfo, &name, sizeof name)) {
        return false;
    }
    const std::wstring_view wide(name.info.FileName, name.info.FileNameLength / sizeof(wchar_t));
    return is_pseudo_terminal_pipe_name(windows::narrow(wide));
}

}  // namespace platform
