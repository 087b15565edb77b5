// A helper of the Windows console tests, run attached to a console: writes through the output
// sink that a run without TERM chooses, then reads the console's cells back.
// Extend this one only for what the output sink leaves on a real console; for anything else a
// child process does use platform/tests/child_program.cpp.
//
//   runner_console_probe RESULT DEFAULTS LATER STEP...
//
// DEFAULTS (hexadecimal) are the console's attributes when the sink is made, LATER those it is
// given behind the sink's back right after. A first STEP "=stdout" has the steps played by a child
// started with the console as its standard handles, through the C runtime's own standard output
// as the runtime sets it up for a console (`runner_console_probe =child STEP...`), instead of
// through a fully buffered stream of the probe's own; a STEP "=term" right after it gives that
// child TERM and MSYSCON as under mintty, so that its sink writes escapes, on a console whose
// escape processing is turned off first, and adds a last line "mode D R": whether processing was
// on while the child wrote and whether it was off again after the child (0 or 1). Each STEP is
// "+N" (set colour N), "-" (reset), "=utf8" (the console's output in UTF-8 for the run, as a run
// sets it) or text to write, as UTF-8. RESULT receives three lines: "terminal T colour C" (standard
// output counted as a terminal, the sink able to colour: 0 or 1), the characters written, as UTF-8,
// and their attributes in hexadecimal; after an "=utf8" step a fourth, "code page U R": whether the
// code page was UTF-8 while the text was written and whether it was the console's own again after
// the run (0 or 1). Exit status: 0, or 2 when there is no console or no result file.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/arguments.hpp"
#include "platform/console_output.hpp"
#include "platform/environment.hpp"
#include "platform/file.hpp"
#include "platform/path_text.hpp"
#include "term/output_sink_choice.hpp"

namespace {

std::uint16_t hex_word(const char* text) {
    return static_cast<std::uint16_t>(std::strtoul(text, nullptr, 16));
}

std::wstring widen(std::string_view text) {
    std::wstring wide(text.size(), L'\0');
    wide.resize(static_cast<std::size_t>(
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                            static_cast<int>(wide.size()))));
    return wide;
}

// Plays the steps from `first` on through the sink; the text written goes to `written`.
void play(runner::OutputSink& sink, const std::vector<std::string>& args, std::size_t first,
          std::string& written, bool& utf8_asked) {
    for (std::size_t i = first; i < args.size(); ++i) {
        const std::string_view step = args[i];
        if (step == "=utf8") {
            platform::use_utf8_console_output();
            utf8_asked = true;
        } else if (step == "-") {
            sink.reset();
        } else if (step.starts_with('+')) {
            sink.set_color(
                static_cast<runner::Color>(std::strtoul(args[i].c_str() + 1, nullptr, 10)));
        } else {
            sink.write(step);
            written += step;
        }
    }
    sink.flush();
}

std::optional<std::string> no_variable(std::string_view) {
    return std::nullopt;
}

// A terminal that takes escapes, as Git for Windows users run the program in a console.
std::optional<std::string> mintty_variable(std::string_view name) {
    if (name == "TERM") {
        return "xterm";
    }
    if (name == "MSYSCON") {
        return "mintty.exe";
    }
    return std::nullopt;
}

// Runs this program as `=child` with the steps from `first` on, the console as its standard
// handles; its exit status (the console's mode), nothing when it could not be started.
std::optional<DWORD> play_in_child(const std::vector<std::string>& args, std::size_t first) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const HANDLE out =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherited, OPEN_EXISTING, 0, nullptr);
    const HANDLE in =
        CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherited, OPEN_EXISTING, 0, nullptr);
    std::wstring self(MAX_PATH, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    std::wstring command = L"\"" + self + L"\" =child";
    for (std::size_t i = first; i < args.size(); ++i) {
        command += L" \"" + widen(args[i]) + L"\"";
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = out;
    PROCESS_INFORMATION process{};
    const bool started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process) != 0;
    std::optional<DWORD> status;
    if (started) {
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        status = code;
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(in);
    CloseHandle(out);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // As UTF-8, as a run takes its own.
    const std::vector<std::string> args = platform::process_arguments(argc, argv);
    if (args.size() >= 2 && args[1] == "=child") {
        // As a run starts, on the standard output the C runtime made of the console.
        platform::occupy_closed_standard_streams();
        const bool term = args.size() > 2 && args[2] == "=term";
        const auto sink =
            runner::make_output_sink(term ? mintty_variable : no_variable, true, stdout);
        std::string written;
        bool utf8_asked = false;
        play(*sink, args, term ? 3 : 2, written, utf8_asked);
        // The console's mode while it wrote, for the probe that started this one.
        DWORD mode = 0;
        GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode);
        return static_cast<int>(mode);
    }
    if (args.size() < 4) {
        return 2;
    }
    std::FILE* result = platform::open_file(platform::path_from_utf8(args[1]), "wb");
    if (result == nullptr) {
        return 2;
    }
    const HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (console == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(console, &info)) {
        std::fprintf(result, "no console: error %lu\n", GetLastError());
        std::fclose(result);
        return 2;
    }
    SetStdHandle(STD_OUTPUT_HANDLE, console);
    SetConsoleTextAttribute(console, hex_word(args[2].c_str()));
    const UINT own_code_page = GetConsoleOutputCP();
    std::string written;
    bool utf8_asked = false;
    bool terminal = true;
    bool colour = true;
    constexpr DWORD escapes = 0x0004;  // ENABLE_VIRTUAL_TERMINAL_PROCESSING
    const bool term = args.size() > 5 && args[4] == "=stdout" && args[5] == "=term";
    if (term) {
        DWORD mode = 0;
        GetConsoleMode(console, &mode);
        SetConsoleMode(console, mode & ~escapes);
    }
    std::optional<DWORD> child_mode;
    if (args.size() > 4 && args[4] == "=stdout") {
        SetConsoleTextAttribute(console, hex_word(args[3].c_str()));
        child_mode = play_in_child(args, 5);
        if (!child_mode) {
            std::fprintf(result, "cannot start the child: error %lu\n", GetLastError());
            std::fclose(result);
            return 2;
        }
        for (std::size_t i = 5; i < args.size(); ++i) {
            if (!args[i].starts_with('=') && !args[i].starts_with('+') && args[i] != "-") {
                written += args[i];
            }
        }

    } else {
        // A fully buffered stream: text the sink did not flush before a colour change would reach
        // the console after it, in the wrong colour.
        HANDLE stream_handle = nullptr;
        DuplicateHandle(GetCurrentProcess(), console, GetCurrentProcess(), &stream_handle, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
        std::FILE* out = _fdopen(
            _open_osfhandle(reinterpret_cast<std::intptr_t>(stream_handle), _O_WRONLY), "wb");
        std::setvbuf(out, nullptr, _IOFBF, 4096);
        terminal = platform::stdout_is_terminal();
        const auto sink = runner::make_output_sink(no_variable, true, out);
        SetConsoleTextAttribute(console, hex_word(args[3].c_str()));
        colour = sink->supports_color();
        play(*sink, args, 4, written, utf8_asked);
    }
    const bool utf8_while_written = GetConsoleOutputCP() == CP_UTF8;
    platform::restore_console_output();

    // One cell per UTF-16 unit: per UTF-8 sequence, the bytes that do not continue one, and a
    // second unit for a four-byte sequence.
    DWORD cells = 0;
    for (const char c : written) {
        const auto unit = static_cast<unsigned char>(c);
        cells += (unit & 0xC0U) == 0x80U ? 0 : unit >= 0xF0U ? 2 : 1;
    }
    std::wstring wide(cells, L'\0');
    std::vector<WORD> attributes(cells);
    DWORD got = 0;
    ReadConsoleOutputCharacterW(console, wide.data(), cells, info.dwCursorPosition, &got);
    wide.resize(got);
    ReadConsoleOutputAttribute(console, attributes.data(), cells, info.dwCursorPosition, &got);
    attributes.resize(got);
    std::string characters(wide.size() * 3, '\0');
    characters.resize(static_cast<std::size_t>(WideCharToMultiByte(
        CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), characters.data(),
        static_cast<int>(characters.size()), nullptr, nullptr)));

    std::fprintf(result, "terminal %d colour %d\n%s\n", terminal ? 1 : 0, colour ? 1 : 0,
                 characters.c_str());
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        std::fprintf(result, "%s%02x", i == 0 ? "" : " ", attributes[i]);
    }
    std::fprintf(result, "\n");
    if (term) {
        DWORD mode = 0;
        GetConsoleMode(console, &mode);
        std::fprintf(result, "mode %d %d\n", (*child_mode & escapes) != 0 ? 1 : 0,
                     (mode & escapes) == 0 ? 1 : 0);
    }
    if (utf8_asked) {
        std::fprintf(result, "code page %d %d\n", utf8_while_written ? 1 : 0,
                     GetConsoleOutputCP() == own_code_page ? 1 : 0);
    }
    std::fclose(result);
    return 0;
}
