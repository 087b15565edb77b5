// Symbolic links on Windows. CreateSymbolicLinkW makes them where the user may (developer mode or
// the privilege). Under wine, whose CreateSymbolicLinkW reports success and makes nothing, the
// host's own `ln -s` makes them: wine starts host programs, and shows Windows programs a host
// link to a directory as a reparse point and a link to a file as that file.
#include <windows.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "make_link.hpp"

namespace quorl::testing {
namespace {

DWORD attributes_of(const std::filesystem::path& at) {
    return GetFileAttributesW(at.c_str());
}

bool is_link(const std::filesystem::path& at) {
    const DWORD attributes = attributes_of(at);
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Wine's translations between the host's paths and Windows paths; absent outside wine.
using ToUnix = char*(CDECL*)(LPCWSTR);
using ToDos = WCHAR*(CDECL*)(LPCSTR);

template <class Function>
Function wine_function(const char* name) {
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const FARPROC proc = kernel == nullptr ? nullptr : GetProcAddress(kernel, name);
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(proc));
}

bool under_wine() {
    return wine_function<ToUnix>("wine_get_unix_file_name") != nullptr &&
           wine_function<ToDos>("wine_get_dos_file_name") != nullptr;
}

std::string unix_path(const std::filesystem::path& path) {
    char* text = wine_function<ToUnix>("wine_get_unix_file_name")(path.c_str());
    if (text == nullptr) {
        return {};
    }
    std::string unix_text(text);
    HeapFree(GetProcessHeap(), 0, text);
    return unix_text;
}

// Starts a host program under wine. Wine hands back no handle of a host process, so the caller
// waits for the program's effect instead. The arguments must hold no blanks or quotes.
bool start_host(const char* program, const std::vector<std::string>& args) {
    WCHAR* dos = wine_function<ToDos>("wine_get_dos_file_name")(program);
    if (dos == nullptr) {
        return false;
    }
    const std::wstring application(dos);
    HeapFree(GetProcessHeap(), 0, dos);
    std::wstring line = std::filesystem::path(program).filename().wstring();
    for (const auto& arg : args) {
        if (arg.empty() || arg.find_first_of(" \t\"") != std::string::npos) {
            return false;
        }
        line += L" " + std::filesystem::path(std::u8string(arg.begin(), arg.end())).wstring();
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &info)) {
        return false;
    }
    for (const HANDLE handle : {info.hThread, info.hProcess}) {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
    return true;
}

// Waits up to ten seconds for `done` to hold.
template <class Condition>
bool wait_for(Condition done) {
    for (int i = 0; i < 1000; ++i) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

std::string make_link(const std::filesystem::path& target, const std::filesystem::path& at,
                      bool directory) {
    const DWORD flags = (directory ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) |
                        SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    if (CreateSymbolicLinkW(at.c_str(), target.c_str(), flags) && is_link(at)) {
        return {};
    }
    const std::string refused = "symbolic links cannot be made here (CreateSymbolicLinkW: error " +
                                std::to_string(GetLastError()) + ")";
    if (!under_wine()) {
        return refused;
    }
    if (!start_host("/bin/ln", {"-s", "--", unix_path(target), unix_path(at)})) {
        return refused + " and the host's ln could not be started";
    }
    // A link to a directory shows as a reparse point, one to a file as the file.
    if (!wait_for([&] {
            return directory ? is_link(at) : attributes_of(at) != INVALID_FILE_ATTRIBUTES;
        })) {
        return refused + " and the host's ln -s made no link";
    }
    return {};
}

bool shows_as_link(const std::filesystem::path& at) {
    return is_link(at);
}

void remove_link(const std::filesystem::path& at) {
    // A host link is removed on the host: wine follows it, and would remove what it points to
    // rather than the link.
    if (under_wine()) {
        const std::string link = unix_path(at);
        if (start_host("/bin/rm", {"-f", "--", link})) {
            wait_for([&] { return attributes_of(at) == INVALID_FILE_ATTRIBUTES; });
        }
        return;
    }
    if (!DeleteFileW(at.c_str())) {
        RemoveDirectoryW(at.c_str());
    }
}

}  // namespace quorl::testing
