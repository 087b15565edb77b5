// The colour decision and the console sink on Windows itself: standard output set to real
// handles, and the sink writing into a real console.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/environment.hpp"
#include "platform/temp_dir.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;

// Standard output set to a handle for the scope.
class StdoutHandle {
  public:
    explicit StdoutHandle(HANDLE handle) : saved_(GetStdHandle(STD_OUTPUT_HANDLE)) {
        SetStdHandle(STD_OUTPUT_HANDLE, handle);
    }
    ~StdoutHandle() { SetStdHandle(STD_OUTPUT_HANDLE, saved_); }
    StdoutHandle(const StdoutHandle&) = delete;
    StdoutHandle& operator=(const StdoutHandle&) = delete;

  private:
    HANDLE saved_;
};

// Handles closed at the end of the scope.
class Handles {
  public:
    Handles() = default;
    ~Handles() {
        for (const HANDLE handle : handles_) {
            if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
                CloseHandle(handle);
            }
        }
    }
    Handles(const Handles&) = delete;
    Handles& operator=(const Handles&) = delete;

    HANDLE keep(HANDLE handle) {
        handles_.push_back(handle);
        return handle;
    }

    // The writing end of a new pipe with this name; its reading end is kept open too.
    HANDLE named_pipe(const std::wstring& name) {
        const std::wstring path = L"\\\\.\\pipe\\" + name;
        keep(CreateNamedPipeW(path.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE, 1, 4096, 4096, 0,
                              nullptr));
        return keep(
            CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    }

  private:
    std::vector<HANDLE> handles_;
};

// Of the handles standard output can be without a console, only a pipe named as an msys or
// cygwin pseudo-terminal counts as a terminal. (The console itself: below.)
TEST(WindowsStdout, OnlyAPseudoTerminalPipeCountsAsATerminal) {
    const platform::TempDir dir = platform::TempDir::create("runner_console_test_");
    Handles handles;
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
    handles.keep(read_end);
    // Pipe names are machine-wide: the process id keeps them apart.
    const std::wstring key = std::to_wstring(GetCurrentProcessId());
    struct Case {
        const char* what;
        HANDLE handle;
        bool expected;
    };
    const Case cases[] = {
        {"msys pseudo-terminal", handles.named_pipe(L"msys-" + key + L"-pty0-to-master"), true},
        {"cygwin pseudo-terminal", handles.named_pipe(L"cygwin-" + key + L"-pty3-from-master"),
         true},
        {"other named pipe", handles.named_pipe(L"golden-" + key + L"-pty0-to-master"), false},
        {"anonymous pipe", handles.keep(write_end), false},
        {"null device",
         handles.keep(CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr)),
         false},
        {"file",
         handles.keep(CreateFileW((dir.path() / "out").c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_NEW, 0, nullptr)),
         false},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.handle, INVALID_HANDLE_VALUE) << c.what;
        const StdoutHandle out(c.handle);
        EXPECT_EQ(platform::stdout_is_terminal(), c.expected) << c.what;
    }
}

// CreatePseudoConsole and ClosePseudoConsole, looked up at run time: Windows has them from
// version 1809 on.
using CreatePseudoConsoleFn = HRESULT(WINAPI*)(COORD, HANDLE, HANDLE, DWORD, void**);
using ClosePseudoConsoleFn = void(WINAPI*)(void*);

template <typename Fn>
Fn kernel32_function(const char* name) {
    return reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name)));
}

// A console that needs no window: what it shows comes out of a pipe, read to the end by a thread.
class PseudoConsole {
  public:
    PseudoConsole() {
        const auto create = kernel32_function<CreatePseudoConsoleFn>("CreatePseudoConsole");
        close_ = kernel32_function<ClosePseudoConsoleFn>("ClosePseudoConsole");
        if (create == nullptr || close_ == nullptr) {
            return;
        }
        HANDLE input_read = nullptr;
        HANDLE output_write = nullptr;
        if (!CreatePipe(&input_read, &input_write_, nullptr, 0)) {
            return;
        }
        if (!CreatePipe(&output_read_, &output_write, nullptr, 0)) {
            CloseHandle(input_read);
            return;
        }
        if (create(COORD{80, 25}, input_read, output_write, 0, &console_) != S_OK) {
            console_ = nullptr;
        }
        // The console holds its own copies.
        CloseHandle(input_read);
        CloseHandle(output_write);
        drain_ = std::thread([this] {
            char buffer[4096];
            DWORD got = 0;
            while (ReadFile(output_read_, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            }
        });
    }
    ~PseudoConsole() {
        if (console_ != nullptr) {
            close_(console_);  // ends the output pipe
        }
        if (drain_.joinable()) {
            drain_.join();
        }
        CloseHandle(output_read_);
        CloseHandle(input_write_);
    }
    PseudoConsole(const PseudoConsole&) = delete;
    PseudoConsole& operator=(const PseudoConsole&) = delete;

    // Null when this Windows has no pseudo consoles or one could not be made.
    void* handle() const { return console_; }

  private:
    ClosePseudoConsoleFn close_ = nullptr;
    void* console_ = nullptr;
    HANDLE input_write_ = nullptr;
    HANDLE output_read_ = nullptr;
    std::thread drain_;
};

fs::path beside_this_program(const std::wstring& name) {
    std::wstring self(MAX_PATH, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    return fs::path(self).replace_filename(name);
}

std::wstring quoted(const std::wstring& arg) {
    return L"\"" + arg + L"\"";
}

// Runs the console probe attached to `console` and returns its exit status (-1 when it did not
// end within a minute, or could not start).
int run_probe(void* console, const std::vector<std::wstring>& args) {
    std::wstring command = quoted(beside_this_program(L"runner_console_probe.exe").wstring());
    for (const std::wstring& arg : args) {
        command += L" " + quoted(arg);
    }
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> storage(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) {
        return -1;
    }
    // ProcThreadAttributePseudoConsole, an input attribute.
    const DWORD_PTR pseudo_console_attribute = 22 | PROC_THREAD_ATTRIBUTE_INPUT;
    UpdateProcThreadAttribute(attributes, 0, pseudo_console_attribute, console, sizeof console,
                              nullptr, nullptr);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    // No standard handle of this process: the probe finds the console by itself.
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.lpAttributeList = attributes;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE,
                                        EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                                        &startup.StartupInfo, &process);
    DeleteProcThreadAttributeList(attributes);
    if (!started) {
        return -1;
    }
    CloseHandle(process.hThread);
    DWORD status = 0;
    if (WaitForSingleObject(process.hProcess, 60'000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
        CloseHandle(process.hProcess);
        return -1;
    }
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The console's user colours are bright yellow on blue (1e) when the sink is made, black on
// white (70) right after: the sink keeps the first as its defaults. Green and bright red are set
// over the default background; a colour beyond 15 changes nothing. The stream is fully buffered,
// so each cell shows the colour only if the sink flushed before each change.
TEST(WindowsConsole, TheSinkColoursTheCellsOfARealConsole) {
    const PseudoConsole console;
    if (console.handle() == nullptr) {
        GTEST_SKIP() << "this Windows offers no pseudo console";
    }
    const platform::TempDir dir = platform::TempDir::create("runner_console_test_");
    const fs::path result = dir.path() / "result";
    const int status =
        run_probe(console.handle(), {result.wstring(), L"1e", L"70", L"ab", L"+2", L"cd", L"+9",
                                     L"e", L"-", L"f", L"+16", L"g", L"-"});
    ASSERT_EQ(status, 0) << read_file(result);
    EXPECT_EQ(read_file(result),
              "terminal 1 colour 1\n"
              "abcdefg\n"
              "70 70 12 12 1c 1e 1e\n");
}

// Text that is not ASCII, written as a run writes it, shows on the console as the same
// characters; the console's own code page is back once the run is over.
TEST(WindowsConsole, UnicodeTextShowsAsItselfAndTheCodePageComesBack) {
    const PseudoConsole console;
    if (console.handle() == nullptr) {
        GTEST_SKIP() << "this Windows offers no pseudo console";
    }
    const platform::TempDir dir = platform::TempDir::create("runner_console_test_");
    const fs::path result = dir.path() / "result";
    const int status = run_probe(
        console.handle(), {result.wstring(), L"07", L"07", L"=utf8", L"Zo\u00EB \u03A9 \u2713"});
    ASSERT_EQ(status, 0) << read_file(result);
    EXPECT_EQ(read_file(result),
              "terminal 1 colour 1\n"
              "Zo\xC3\xAB \xCE\xA9 \xE2\x9C\x93\n"
              "07 07 07 07 07 07 07\n"
              "code page 1 1\n");
}

// The same through the program's own standard output, unbuffered on a console as the C runtime
// sets it up: each character reaches the console whole, a four-byte one and a coloured one too.
TEST(WindowsConsole, TheRealStandardOutputGivesTheConsoleWholeCharacters) {
    const PseudoConsole console;
    if (console.handle() == nullptr) {
        GTEST_SKIP() << "this Windows offers no pseudo console";
    }
    const platform::TempDir dir = platform::TempDir::create("runner_console_test_");
    const fs::path result = dir.path() / "result";
    const int status =
        run_probe(console.handle(), {result.wstring(), L"07", L"07", L"=stdout", L"=utf8",
                                     L"Zo\u00EB \u03A9 ", L"+2", L"\u2713", L"-", L" \U0001F600"});
    ASSERT_EQ(status, 0) << read_file(result);
    const std::string shown = read_file(result);
    EXPECT_NE(shown.find("\nZo\xC3\xAB \xCE\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80"), std::string::npos)
        << shown;
}

// With TERM set in a console (as under Git for Windows) the sink writes escapes, so the console
// must interpret them for the length of the run, and its mode is its own again after it. (Wine's
// console shows escapes as text even then, so the cells are not held to colours here.)
TEST(WindowsConsole, EscapesAreInterpretedWhileTheRunWritesThem) {
    const PseudoConsole console;
    if (console.handle() == nullptr) {
        GTEST_SKIP() << "this Windows offers no pseudo console";
    }
    const platform::TempDir dir = platform::TempDir::create("runner_console_test_");
    const fs::path result = dir.path() / "result";
    const int status = run_probe(console.handle(), {result.wstring(), L"07", L"07", L"=stdout",
                                                    L"=term", L"ab", L"+2", L"cd", L"-", L"e"});
    ASSERT_EQ(status, 0) << read_file(result);
    const std::string shown = read_file(result);
    EXPECT_TRUE(shown.ends_with("\nmode 1 1\n")) << shown;
}

}  // namespace
}  // namespace runner
