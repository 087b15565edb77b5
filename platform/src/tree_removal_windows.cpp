// Removal with the Windows calls themselves on extended-length paths: the library's removal goes
// through C library calls that take no `\\?\` path (under wine, not even a long one), so a long or
// deep tree would stay behind with a misleading "not found". Windows opens no descriptor per level
// that could run out; a search handle is held only while one directory is listed.
#include <windows.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "extended_path.hpp"
#include "platform/tree_removal.hpp"
#include "windows_text.hpp"

namespace platform {
namespace {

bool is_gone(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// The error of the call just made, unless what it acted on is gone: then nothing is left to do.
void note_failure(std::error_code& first) {
    const DWORD error = GetLastError();
    if (!first && !is_gone(error)) {
        first = windows::error_from_windows(error);
    }
}

// What someone else is removing at the same time stays a while as pending deletion (refused as
// access denied, a directory as not empty) or held open for a moment (a sharing violation).
bool may_pass(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
           error == ERROR_DIR_NOT_EMPTY;
}

// Runs `call` on `entry` until it succeeds or fails for good: while its refusal may pass, for
// about a second, done early once the entry is gone. False with the last error set when the
// refusal stays.
template <typename Call>
bool until_done(const std::wstring& entry, Call call) {
    constexpr DWORD patience_ms = 1000;
    DWORD waited = 0;
    for (DWORD pause = 1;; pause = std::min<DWORD>(pause * 2, 50)) {
        if (call()) {
            return true;
        }
        const DWORD error = GetLastError();
        if (is_gone(error)) {
            return true;
        }
        if (!may_pass(error) || waited >= patience_ms) {
            // Some refusals name another cause when the entry went meanwhile (wine lists a
            // directory removed under it as an invalid name).
            if (GetFileAttributesW(entry.c_str()) == INVALID_FILE_ATTRIBUTES &&
                is_gone(GetLastError())) {
                return true;
            }
            SetLastError(error);
            return false;
        }
        Sleep(pause);
        waited += pause;
        if (GetFileAttributesW(entry.c_str()) == INVALID_FILE_ATTRIBUTES &&
            is_gone(GetLastError())) {
            return true;
        }
    }
}

// Removes a file or an empty directory (or a link as itself).
bool remove_entry(const std::wstring& entry, bool directory) {
    return until_done(entry, [&] {
        return directory ? RemoveDirectoryW(entry.c_str()) != 0 : DeleteFileW(entry.c_str()) != 0;
    });
}

struct Entry {
    std::wstring path;
    DWORD attributes = INVALID_FILE_ATTRIBUTES;  // as the listing of its directory gave them
    bool listed = false;                         // its content is on the list already
};

// The entries of `dir`, without "." and "..", with the attributes the listing gives: a call per
// entry to read them again costs a round trip to the system each (under wine, to its server).
void add_entries_of(const std::wstring& dir, std::vector<Entry>& pending, std::error_code& first) {
    WIN32_FIND_DATAW found{};
    HANDLE search = INVALID_HANDLE_VALUE;
    const bool listed = until_done(dir, [&] {
        search = FindFirstFileExW((dir + L"\\*").c_str(), FindExInfoBasic, &found,
                                  FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
        return search != INVALID_HANDLE_VALUE;
    });
    if (!listed) {
        note_failure(first);
    }
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..") {
            pending.push_back({dir + L"\\" + std::wstring(name), found.dwFileAttributes});
        }
    } while (FindNextFileW(search, &found));
    if (GetLastError() != ERROR_NO_MORE_FILES) {
        note_failure(first);
    }
    FindClose(search);
}

}  // namespace

std::error_code remove_tree(const std::filesystem::path& path) {
    std::error_code first;
    // Depth first with a list of its own instead of recursion: a deep tree needs no deep stack.
    std::vector<Entry> pending{{windows::extended_path(path)}};
    Entry& root = pending.back();
    if (!until_done(root.path, [&] {
            root.attributes = GetFileAttributesW(root.path.c_str());
            return root.attributes != INVALID_FILE_ATTRIBUTES;
        })) {
        note_failure(first);
    }
    if (root.attributes == INVALID_FILE_ATTRIBUTES) {
        return first;  // gone already, or unreadable
    }
    while (!pending.empty()) {
        Entry& entry = pending.back();
        const bool directory = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // A link or junction to a directory goes as itself; what it points to is never entered.
        if (entry.listed || !directory || (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            if ((entry.attributes & FILE_ATTRIBUTE_READONLY) != 0) {
                SetFileAttributesW(entry.path.c_str(),
                                   entry.attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
            }
            if (!remove_entry(entry.path, directory)) {
                note_failure(first);
            }
            pending.pop_back();
            continue;
        }
        entry.listed = true;
        const std::wstring dir = entry.path;  // the reference does not survive the additions
        add_entries_of(dir, pending, first);
    }
    return first;
}

}  // namespace platform
