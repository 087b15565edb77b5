// The child that the process tests start, on every system: its arguments are commands, run in
// order, that write given bytes, report what the child received (arguments, environment, working
// directory, inherited descriptors or handles), start grandchildren, sleep and exit.
// Extend this one for what a child can do to the platform layer (streams, descriptors, groups,
// environment); for a tool that replies as quorl use tests/stub_quorl.cpp (golden_live's unit
// tests) or selftest/faulty_quorl.cpp (the real golden_live), for console cells the runner's
// runner/tests/term/console_probe_windows.cpp.
//
//   out TEXT, err TEXT      TEXT to standard output / error; \n \r \t \0 \\ and \xHH are decoded
//   numbers out|err SIZE    the first SIZE bytes of "1\n2\n3\n..." to that stream
//   flood SIZE              SIZE bytes 'o' to standard output and 'e' to standard error at once
//   stdin                   copies standard input to standard output
//   cwd                     the working directory and a newline
//   getenv NAME             the variable's value, nothing when it is not set
//   environ                 every environment entry, one a line
//   args ...                every remaining argument, each followed by a NUL byte
//   descriptors             the open descriptors, one a line (Windows: the kinds of the file,
//                           pipe and device handles)
//   handle VALUE            Windows: the final path of the handle VALUE, or "closed"
//   hand-to PID             Windows: copies of both output handles into process PID
//   spawn-sleeper FILE      starts a grandchild that holds the output pipes and sleeps 30 s, in
//                           this child's group or job; its process id goes to FILE
//   spawn-escaped FILE      POSIX: the same in a session of its own, outside the group
//   pid-file FILE           this process's id to FILE
//   sleep-ms N              sleeps N milliseconds
//   raise SIGNAL            POSIX: raises the signal
//   signal-state            POSIX: for SIGPIPE, SIGINT, SIGTERM and SIGHUP one line each: the
//                           signal number, "default", "ignored" or "handled", and "blocked"
//                           when it is
//   exit CODE               exits with CODE (decimal or 0x hexadecimal, up to 32 bits)
//
// Numbers go to files through a temporary name and a rename, so a reader sees all or nothing.
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#else
#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#ifndef _WIN32
extern char** environ;
#endif

namespace {

[[noreturn]] void fail(const std::string& message) {
    std::cerr << "platform_child: " << message << '\n';
    std::exit(120);
}

#ifdef _WIN32
std::string narrow(std::wstring_view wide) {
    if (wide.empty()) {
        return {};
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size,
                        nullptr, nullptr);
    return text;
}

// The arguments as CommandLineToArgvW reads the command line: the rules a parent must quote for.
std::vector<std::string> arguments(int, char**) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        fail("cannot read the command line");
    }
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) {
        args.push_back(narrow(wide[i]));
    }
    LocalFree(wide);
    return args;
}

void write_all(int stream, std::string_view bytes) {
    const HANDLE handle = GetStdHandle(stream == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    while (!bytes.empty()) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 20U));
        if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr)) {
            std::exit(121);
        }
        bytes.remove_prefix(written);
    }
}

std::string read_standard_input() {
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) &&
           got > 0) {
        text.append(buffer, got);
    }
    return text;
}

std::int64_t own_pid() {
    return GetCurrentProcessId();
}

std::wstring own_path() {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

std::wstring widen(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

std::optional<std::string> env_value(const std::string& name) {
    const std::wstring wide_name = widen(name);
    std::wstring value(32768, L'\0');
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
        return std::nullopt;
    }
    value.resize(length);
    return narrow(value);
}

std::string environment_lines() {
    std::string lines;
    wchar_t* block = GetEnvironmentStringsW();
    for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
        lines += narrow(entry) + "\n";
    }
    FreeEnvironmentStringsW(block);
    return lines;
}

// The kind of every handle that is a file, a pipe or a device, sorted: what a child could inherit
// from its parent (an inherited handle keeps the parent's value, so values vary from run to run).
// Handle values are small multiples of four.
std::string descriptors() {
    std::vector<std::string> kinds;
    for (std::uintptr_t value = 4; value < 16384; value += 4) {
        const auto handle = reinterpret_cast<HANDLE>(value);
        DWORD flags = 0;
        if (!GetHandleInformation(handle, &flags)) {
            continue;
        }
        const DWORD type = GetFileType(handle);
        if (type == FILE_TYPE_DISK) {
            kinds.emplace_back("file");
        } else if (type == FILE_TYPE_PIPE) {
            kinds.emplace_back("pipe");
        } else if (type == FILE_TYPE_CHAR) {
            kinds.emplace_back("device");
        }
    }
    std::sort(kinds.begin(), kinds.end());
    std::string lines;
    for (const auto& kind : kinds) {
        lines += kind + "\n";
    }
    return lines;
}

std::string handle_path(const std::string& value) {
    const auto handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::stoull(value)));
    DWORD flags = 0;
    if (!GetHandleInformation(handle, &flags)) {
        return "closed\n";
    }
    std::wstring path(32768, L'\0');
    path.resize(GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0));
    return narrow(path) + "\n";
}

void hand_to(const std::string& pid) {
    const HANDLE target = OpenProcess(PROCESS_DUP_HANDLE, FALSE, std::stoul(pid));
    if (target == nullptr) {
        fail("cannot open process " + pid);
    }
    for (const DWORD id : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        HANDLE copy = nullptr;
        if (!DuplicateHandle(GetCurrentProcess(), GetStdHandle(id), target, &copy, 0, FALSE,
                             DUPLICATE_SAME_ACCESS)) {
            fail("cannot hand a handle to process " + pid);
        }
    }
    CloseHandle(target);
}

// The grandchild inherits this child's output handles and, as every process does, its job.
std::int64_t spawn_sleeper() {
    const std::wstring self = own_path();
    std::wstring line = L"\"" + self + L"\" sleep-ms 30000";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(self.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &info)) {
        fail("cannot start a grandchild");
    }
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return info.dwProcessId;
}

[[noreturn]] void exit_with(const std::string& code) {
    ExitProcess(static_cast<UINT>(std::stoll(code, nullptr, 0)));
}
#else
std::vector<std::string> arguments(int argc, char** argv) {
    return {argv, argv + argc};
}

void write_all(int stream, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(stream, bytes.data(), bytes.size());
        if (written < 0) {
            std::exit(121);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

std::string read_standard_input() {
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(STDIN_FILENO, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

std::int64_t own_pid() {
    return ::getpid();
}

std::optional<std::string> env_value(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

std::string environment_lines() {
    std::string lines;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        lines += std::string(*entry) + "\n";
    }
    return lines;
}

// Every open descriptor but the one that reads the listing.
std::string descriptors() {
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) {
        fail("cannot list /proc/self/fd");
    }
    std::vector<int> open;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && std::stoi(name) != ::dirfd(dir)) {
            open.push_back(std::stoi(name));
        }
    }
    ::closedir(dir);
    std::sort(open.begin(), open.end());
    std::string lines;
    for (const int fd : open) {
        lines += std::to_string(fd) + "\n";
    }
    return lines;
}

// The grandchild inherits this child's descriptors; in a session of its own it has left the
// child's process group before posix_spawn returns.
std::int64_t spawn(bool own_session) {
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (own_session) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    }
    std::string self = "/proc/self/exe";
    std::string command = "sleep-ms";
    std::string duration = "30000";
    char* argv[] = {self.data(), command.data(), duration.data(), nullptr};
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, self.c_str(), nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        fail("cannot start a grandchild");
    }
    return pid;
}

// What the child started with, for the signals a starter might hand on by mistake.
std::string signal_state() {
    sigset_t blocked;
    sigemptyset(&blocked);
    ::sigprocmask(SIG_BLOCK, nullptr, &blocked);
    std::string lines;
    for (const int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        ::sigaction(signal, nullptr, &action);
        lines += std::to_string(signal);
        lines += action.sa_handler == SIG_DFL   ? " default"
                 : action.sa_handler == SIG_IGN ? " ignored"
                                                : " handled";
        lines += sigismember(&blocked, signal) == 1 ? " blocked\n" : "\n";
    }
    return lines;
}

[[noreturn]] void exit_with(const std::string& code) {
    std::exit(static_cast<int>(std::stoll(code, nullptr, 0)));
}
#endif

// Paths cross the command line as UTF-8 on every system.
std::filesystem::path path_of(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string text_of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string decode(std::string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            bytes += text[i];
            continue;
        }
        const char code = text[++i];
        switch (code) {
            case 'n':
                bytes += '\n';
                break;
            case 'r':
                bytes += '\r';
                break;
            case 't':
                bytes += '\t';
                break;
            case '0':
                bytes += '\0';
                break;
            case 'x':
                bytes +=
                    static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
                i += 2;
                break;
            default:
                bytes += code;
        }
    }
    return bytes;
}

int stream_named(const std::string& name) {
    if (name == "out") {
        return 1;
    }
    if (name == "err") {
        return 2;
    }
    fail("no stream " + name);
}

std::string numbers(std::size_t size) {
    std::string text;
    for (int i = 1; text.size() < size; ++i) {
        text += std::to_string(i) + "\n";
    }
    text.resize(size);
    return text;
}

void flood(std::size_t size) {
    const auto fill = [size](int stream, char c) {
        const std::string block(std::size_t{64} * 1024, c);
        for (std::size_t left = size; left > 0;) {
            const std::size_t n = std::min(left, block.size());
            write_all(stream, std::string_view(block).substr(0, n));
            left -= n;
        }
    };
    std::thread errors(fill, 2, 'e');
    fill(1, 'o');
    errors.join();
}

void write_number_file(const std::string& file, std::int64_t number) {
    const std::filesystem::path temporary = path_of(file + ".part");
    std::ofstream(temporary, std::ios::binary) << number;
    std::filesystem::rename(temporary, path_of(file));
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    const std::vector<std::string> args = arguments(argc, argv);
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& command = args[i];
        const auto operand = [&]() -> const std::string& {
            if (++i >= args.size()) {
                fail(command + " needs an operand");
            }
            return args[i];
        };
        if (command == "out" || command == "err") {
            write_all(stream_named(command), decode(operand()));
        } else if (command == "numbers") {
            const int stream = stream_named(operand());
            write_all(stream, numbers(std::stoull(operand())));
        } else if (command == "flood") {
            flood(std::stoull(operand()));
        } else if (command == "stdin") {
            write_all(1, read_standard_input());
        } else if (command == "cwd") {
            write_all(1, text_of(std::filesystem::current_path()) + "\n");
        } else if (command == "getenv") {
            write_all(1, env_value(operand()).value_or(""));
        } else if (command == "environ") {
            write_all(1, environment_lines());
        } else if (command == "args") {
            for (++i; i < args.size(); ++i) {
                write_all(1, args[i] + std::string(1, '\0'));
            }
        } else if (command == "descriptors") {
            write_all(1, descriptors());
        } else if (command == "pid-file") {
            write_number_file(operand(), own_pid());
        } else if (command == "sleep-ms") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoll(operand())));
        } else if (command == "exit") {
            exit_with(operand());
#ifdef _WIN32
        } else if (command == "handle") {
            write_all(1, handle_path(operand()));
        } else if (command == "hand-to") {
            hand_to(operand());
        } else if (command == "spawn-sleeper") {
            write_number_file(operand(), spawn_sleeper());
#else
        } else if (command == "spawn-sleeper" || command == "spawn-escaped") {
            write_number_file(operand(), spawn(command == "spawn-escaped"));
        } else if (command == "raise") {
            ::raise(std::stoi(operand()));
        } else if (command == "signal-state") {
            write_all(1, signal_state());
#endif
        } else {
            fail("unknown command " + command);
        }
    }
    return 0;
}
