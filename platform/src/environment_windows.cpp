// Environment variables and terminal detection on Windows.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include <algorithm>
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

namespace {

HandleKind handle_kind(HANDLE handle) {
    switch (GetFileType(handle)) {
        case FILE_TYPE_CHAR: {
            DWORD mode = 0;
            return GetConsoleMode(handle, &mode) != 0 ? HandleKind::console : HandleKind::other;
        }
        case FILE_TYPE_PIPE:
            return HandleKind::pipe;
        default:
            return HandleKind::other;
    }
}

// The pipe's name within the pipe file system (`\name`); empty when it cannot be read.
std::string pipe_name(HANDLE pipe) {
    struct {
        FILE_NAME_INFO info;
        wchar_t room[MAX_PATH];
    } name{};
    if (!GetFileInformationByHandleEx(pipe, FileNameInfo, &name, sizeof name)) {
        return {};
    }
    return windows::narrow(
        std::wstring_view(name.info.FileName, name.info.FileNameLength / sizeof(wchar_t)));
}

}  // namespace

// A console, or a pipe of an msys or cygwin pseudo-terminal (their terminals are pipes).
bool stdout_is_terminal() {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) {
        return false;
    }
    const HandleKind kind = handle_kind(out);
    return counts_as_terminal(kind, kind == HandleKind::pipe ? pipe_name(out) : std::string());
}

// A missing standard handle is given the null device, so that no handle opened later is taken
// for it and a report written there fails or vanishes instead of landing elsewhere. The C
// streams are put in binary mode: reports are bytes with LF line ends, never CR LF.
void occupy_closed_standard_streams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    const DWORD ids[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (const DWORD id : ids) {
        const HANDLE current = GetStdHandle(id);
        if (current != nullptr && current != INVALID_HANDLE_VALUE) {
            continue;
        }
        const HANDLE null_device =
            CreateFileW(L"NUL", id == STD_INPUT_HANDLE ? GENERIC_READ : GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (null_device != INVALID_HANDLE_VALUE) {
            SetStdHandle(id, null_device);
        }
    }
}

void write_to_standard_error(std::string_view text) {
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    while (!text.empty()) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1U << 30U));
        if (!WriteFile(err, text.data(), chunk, &written, nullptr) || written == 0) {
            return;
        }
        text.remove_prefix(written);
    }
}

}  // namespace platform
