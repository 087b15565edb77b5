// The self-test's process tricks and checks on Windows.
#include "tool_process.hpp"

#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

namespace golden {
namespace {

// Wide text as UTF-8, never through the ANSI code page.
std::string utf8(const std::wstring& wide) {
    std::string text(wide.size() * 3, '\0');
    text.resize(static_cast<std::size_t>(
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(),
                            static_cast<int>(text.size()), nullptr, nullptr)));
    return text;
}

// Owns one Windows handle and closes it once, which is why copying is deleted. Both null and
// INVALID_HANDLE_VALUE count as no handle, because the calls used here differ: OpenProcess fails
// with the first, CreateToolhelp32Snapshot with the second.
class Handle {
  public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
    }
    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

  private:
    HANDLE handle_;
};

[[noreturn]] void throw_last_error(const std::string& what) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

}  // namespace

void die_without_exit_code() {
    // The status becomes the exit code that a waiting parent reads, the same one an unhandled
    // access violation leaves.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_ACCESS_VIOLATION));
    ExitProcess(static_cast<UINT>(STATUS_ACCESS_VIOLATION));
}

// Windows has no direct counterpart to getppid, so this walks a snapshot of all processes to the
// caller's own entry and reads the parent id there. Returns 0 when the snapshot fails or holds no
// such entry.
int parent_process_id() {
    const Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the structure's size is filled in beforehand.
    entry.dwSize = sizeof entry;
    const DWORD self = GetCurrentProcessId();
    for (BOOL more = snapshot && Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ProcessID == self) {
            return static_cast<int>(entry.th32ParentProcessID);
        }
    }
    return 0;
}

// The standard handles came inherited, so they are inheritable: the child gets them, and with
// them the pipes of whoever started the caller.
int start_holding_output(const std::filesystem::path& program, const std::string& arg) {
    std::wstring line = L"\"" + program.wstring() + L"\" " +
                        std::filesystem::path(std::u8string(arg.begin(), arg.end())).wstring();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &info)) {
        throw_last_error("cannot start " + utf8(program.wstring()));
    }
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return static_cast<int>(info.dwProcessId);
}

int start_escaped_holding_output(const std::filesystem::path&, const std::string&) {
    throw std::system_error(std::make_error_code(std::errc::operation_not_supported),
                            "a process cannot leave its job");
}

void ignore_console_interrupts() {
    SetConsoleCtrlHandler(nullptr, TRUE);  // inherited by the processes started from here on
}

// Handles are small multiples of four; the first few thousand hold everything a fresh process
// has open.
std::string open_files() {
    std::vector<std::wstring> paths;
    for (std::uintptr_t value = 4; value < 4096; value += 4) {
        const auto handle = reinterpret_cast<HANDLE>(value);
        DWORD flags = 0;
        if (!GetHandleInformation(handle, &flags) || GetFileType(handle) != FILE_TYPE_DISK) {
            continue;
        }
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(handle, &info) ||
            (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            continue;
        }
        std::wstring path(MAX_PATH, L'\0');
        const DWORD length =
            GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0);
        path.resize(length < path.size() ? length : 0);
        paths.push_back(path.empty() ? L"<unnamed file>" : path);
    }
    std::sort(paths.begin(), paths.end());
    std::string listing;
    for (const std::wstring& path : paths) {
        listing += utf8(path) + "\n";
    }
    return listing;
}

// A process handle becomes signalled when its process ends, so one wait of up to 5000 ms replaces
// polling; a timeout gives false. SYNCHRONIZE is the access right that waiting needs.
bool process_ends(int id) {
    const Handle process(OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id)));
    // A process that cannot be opened any more has ended (its id is no longer known).
    return !process || WaitForSingleObject(process.get(), 5000) == WAIT_OBJECT_0;
}

}  // namespace golden
