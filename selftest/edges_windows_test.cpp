// golden_live at the edges as Windows has them: stopped by Ctrl-C on its console, and writing
// into a pipe whose reader has gone.
#include <windows.h>

#include <tlhelp32.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "golden_run.hpp"
#include "leftovers.hpp"
#include "platform/path_text.hpp"

namespace golden {
namespace {

namespace fs = std::filesystem;

constexpr int failed = 101;

std::wstring wide(std::string_view text) {
    return fs::path(std::u8string(text.begin(), text.end())).wstring();
}

std::atomic<bool> g_ctrl_c_seen{false};

BOOL WINAPI survive_ctrl_c(DWORD event) {
    if (event != CTRL_C_EVENT) {
        return FALSE;
    }
    g_ctrl_c_seen = true;
    return TRUE;
}

// Ctrl-C reaches every process on a console. The test takes a console of its own, which
// golden_live and its tools inherit, and survives its own Ctrl-C.
class OwnConsole {
  public:
    OwnConsole()
        : in_(GetStdHandle(STD_INPUT_HANDLE)),
          out_(GetStdHandle(STD_OUTPUT_HANDLE)),
          err_(GetStdHandle(STD_ERROR_HANDLE)) {
        FreeConsole();
        ready_ = AllocConsole() != 0;
        error_ = GetLastError();
        // Ctrl-C handled (not ignored) here and in every process started from here on.
        SetConsoleCtrlHandler(nullptr, FALSE);
        SetConsoleCtrlHandler(&survive_ctrl_c, TRUE);
    }
    // The event reaches this process on a thread of its own, at a time of its own: the handler
    // goes only once it has been called, or the default one would end the process. The standard
    // handles come back only after the console has gone, which closes those it gave.
    ~OwnConsole() {
        for (int i = 0; i < 1000 && !g_ctrl_c_seen; ++i) {
            Sleep(10);
        }
        if (g_ctrl_c_seen) {
            SetConsoleCtrlHandler(&survive_ctrl_c, FALSE);
        }
        FreeConsole();
        end_console_host();
        SetStdHandle(STD_INPUT_HANDLE, in_);
        SetStdHandle(STD_OUTPUT_HANDLE, out_);
        SetStdHandle(STD_ERROR_HANDLE, err_);
    }
    OwnConsole(const OwnConsole&) = delete;
    OwnConsole& operator=(const OwnConsole&) = delete;

    bool ready() const { return ready_; }
    DWORD error() const { return error_; }

  private:
    // The console's host (and under wine the desktop process it started) outlive the console by
    // many seconds, holding standard streams of this process: whoever runs the test would wait
    // for them.
    static void end_console_host() {
        std::vector<DWORD> started = {GetCurrentProcessId()};
        const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof entry;
        std::vector<PROCESSENTRY32W> processes;
        for (BOOL more = Process32FirstW(snapshot, &entry); more;
             more = Process32NextW(snapshot, &entry)) {
            processes.push_back(entry);
        }
        CloseHandle(snapshot);
        // The host is a child of this process, the desktop a child of the host.
        for (std::size_t at = 0; at < started.size(); ++at) {
            for (const PROCESSENTRY32W& process : processes) {
                const std::wstring_view name = process.szExeFile;
                if (process.th32ParentProcessID == started[at] &&
                    (name == L"conhost.exe" || name == L"explorer.exe")) {
                    started.push_back(process.th32ProcessID);
                }
            }
        }
        for (std::size_t at = 1; at < started.size(); ++at) {
            if (const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, started[at])) {
                TerminateProcess(process, 0);
                CloseHandle(process);
            }
        }
    }

    HANDLE in_;
    HANDLE out_;
    HANDLE err_;
    bool ready_ = false;
    DWORD error_ = 0;
};

// Ctrl-C (and Ctrl-Break, closing the console) stops the run as SIGINT does on POSIX: no new
// test, every tool ended with what it started, every home removed, one line, and the status a
// Ctrl-C gives. The tools ignore the event themselves, so only golden_live can end them.
// (Under wine only Ctrl-C to the whole console can be generated, not Ctrl-Break.)
TEST(Interruption, CtrlCEndsEveryToolRemovesEveryHomeAndEndsAsCtrlCEnds) {
    const OwnConsole console;
    ASSERT_TRUE(console.ready()) << "no console of its own: error " << console.error();
    const ScratchDir scratch;
    GoldenRun run;
    // The JUnit file of the run is completed: the three tests cut short are its errors.
    const fs::path reports = scratch.cwd() / "reports";
    fs::create_directory(reports);
    const EnvVars env = {{"FAULTY_MODE", "hang"},
                         {"XML_OUTPUT_FILE", platform::path_to_utf8(reports / "report.xml")}};
    std::thread golden([&] {
        run = run_golden_live(scratch, SELFTEST_FAULTY_QUORL, env, {"--test-threads", "3"});
    });
    const std::vector<ToolNote> tools = wait_for_tools(scratch, 3);
    const bool sent = tools.size() >= 3 && GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
    if (!sent) {
        // Ends the run, so that the thread can be joined.
        for (const ToolNote& tool : tools) {
            if (const HANDLE golden_live =
                    OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(tool.parent))) {
                TerminateProcess(golden_live, 1);
                CloseHandle(golden_live);
            }
        }
    }
    golden.join();
    ASSERT_GE(tools.size(), 3U) << "the tools did not start: " << describe(run);
    ASSERT_TRUE(sent) << "Ctrl-C could not be sent: error " << GetLastError();

    EXPECT_EQ(run.status, static_cast<int>(STATUS_CONTROL_C_EXIT)) << describe(run);
    EXPECT_EQ(run.errors, "error: interrupted by SIGINT\n");
    EXPECT_EQ(run.report, fmt::format("\nrunning {} tests\n", listed_test_count()))
        << "nothing is reported after the stop";
    expect_nothing_left(scratch);
    EXPECT_EQ(entries_of(reports), std::vector<std::string>{"report.xml"});
    EXPECT_EQ(interrupted_cases(reports / "report.xml"), 3U);
}

class Handle {
  public:
    explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }
    HANDLE get() const { return handle_; }
    void reset() {
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
        handle_ = nullptr;
    }

  private:
    HANDLE handle_;
};

// Sets variables of this process (which a child started with no environment of its own gets)
// for one scope.
class ScopedVariables {
  public:
    explicit ScopedVariables(const EnvVars& variables) {
        for (const auto& [name, value] : variables) {
            const std::wstring wide_name = wide(name);
            std::wstring old(32767, L'\0');
            const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), old.data(),
                                                         static_cast<DWORD>(old.size()));
            old.resize(length);
            saved_.emplace_back(wide_name, length == 0 ? std::nullopt : std::optional(old));
            SetEnvironmentVariableW(wide_name.c_str(), wide(value).c_str());
        }
    }
    ~ScopedVariables() {
        for (const auto& [name, value] : saved_) {
            SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
        }
    }
    ScopedVariables(const ScopedVariables&) = delete;
    ScopedVariables& operator=(const ScopedVariables&) = delete;

  private:
    std::vector<std::pair<std::wstring, std::optional<std::wstring>>> saved_;
};

// Runs golden_live with its standard output into a pipe of which this reads `keep` bytes and
// then closes it, as `golden_live | head -c 20` does, its standard error into `errors`; returns
// its exit status.
DWORD run_into_closing_pipe(const std::vector<std::string>& args, std::size_t keep,
                            const fs::path& errors) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inheritable, 0)) {
        ADD_FAILURE() << "cannot create a pipe: error " << GetLastError();
        return 0;
    }
    Handle reader(read_end);
    Handle writer(write_end);
    SetHandleInformation(reader.get(), HANDLE_FLAG_INHERIT, 0);
    Handle input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                             OPEN_EXISTING, 0, nullptr));
    Handle error_file(CreateFileW(errors.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable,
                                  CREATE_ALWAYS, 0, nullptr));
    const std::wstring program =
        fs::absolute(platform::path_from_utf8(SELFTEST_GOLDEN_LIVE)).wstring();
    std::wstring line = L"\"" + program + L"\"";
    for (const std::string& arg : args) {
        line += L" " + wide(arg);
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.get();
    startup.hStdOutput = writer.get();
    startup.hStdError = error_file.get();
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &info)) {
        ADD_FAILURE() << "cannot start golden_live: error " << GetLastError();
        return 0;
    }
    const Handle process(info.hProcess);
    CloseHandle(info.hThread);
    writer.reset();
    error_file.reset();

    std::size_t read = 0;
    char buffer[64];
    DWORD got = 0;
    while (read < keep &&
           ReadFile(reader.get(), buffer, static_cast<DWORD>(std::min(keep - read, sizeof buffer)),
                    &got, nullptr) &&
           got > 0) {
        read += got;
    }
    reader.reset();
    if (WaitForSingleObject(process.get(), 60'000) != WAIT_OBJECT_0) {
        TerminateProcess(process.get(), 1);
        ADD_FAILURE() << "golden_live went on after its output closed";
    }
    DWORD status = 0;
    GetExitCodeProcess(process.get(), &status);
    return status;
}

// The write error ends the run as an I/O failure after the clean-up.
TEST(EarlyEnd, ABrokenPipeIsAnIoErrorAfterTheCleanUp) {
    const ScratchDir scratch;
    EnvVars variables = {{"QUORL_BINARY", SELFTEST_QUORL}};
    const EnvVars temp = temp_dir_env(scratch.tmp());
    variables.insert(variables.end(), temp.begin(), temp.end());
    const ScopedVariables set(variables);
    const fs::path errors_file = scratch.cwd() / "err";
    const DWORD status = run_into_closing_pipe({"--test-threads", "4"}, 20, errors_file);
    std::ifstream err(errors_file, std::ios::binary);
    const std::string errors((std::istreambuf_iterator<char>(err)),
                             std::istreambuf_iterator<char>());
    // The C library reports the write as an invalid argument (EINVAL) where POSIX says broken
    // pipe; the end is the same.
    EXPECT_EQ(status, static_cast<DWORD>(failed)) << errors;
    EXPECT_TRUE(errors.starts_with("error: io error when listing tests: os error ")) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    expect_nothing_left(scratch);
}

}  // namespace
}  // namespace golden
