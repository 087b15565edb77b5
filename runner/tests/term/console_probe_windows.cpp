// A helper of the Windows console tests, run attached to a console: writes through the output
// sink that a run without TERM chooses, then reads the console's cells back.
// Extend this one only for what the output sink leaves on a real console; for anything else a
// child process does use platform/tests/child_program.cpp.
//
//   runner_console_probe RESULT DEFAULTS LATER STEP...
//
// DEFAULTS (hexadecimal) are the console's attributes when the sink is made, LATER those it is
// given behind the sink's back right after. Each STEP is "+N" (set colour N), "-" (reset), "=utf8"
// (the console's output in UTF-8 for the run, as a run sets it) or text to write, as UTF-8.
// RESULT receives three lines: "terminal T colour C" (standard output counted as a terminal, the
// sink able to colour: 0 or 1), the characters written, as UTF-8, and their attributes in
// hexadecimal; after an "=utf8" step a fourth, "code page U R": whether the code page was UTF-8
// while the text was written and whether it was the console's own again after the run (0 or 1).
// Exit status: 0, or 2 when there is no console or no result file.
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

}  // namespace

int main(int argc, char** argv) {
    // As UTF-8, as a run takes its own.
    const std::vector<std::string> args = platform::process_arguments(argc, argv);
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

    // A fully buffered stream: text the sink did not flush before a colour change would reach the
    // console after it, in the wrong colour.
    HANDLE stream_handle = nullptr;
    DuplicateHandle(GetCurrentProcess(), console, GetCurrentProcess(), &stream_handle, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    std::FILE* out =
        _fdopen(_open_osfhandle(reinterpret_cast<std::intptr_t>(stream_handle), _O_WRONLY), "wb");
    std::setvbuf(out, nullptr, _IOFBF, 4096);

    const bool terminal = platform::stdout_is_terminal();
    const auto sink = runner::make_output_sink(
        [](std::string_view) -> std::optional<std::string> { return std::nullopt; }, true, out);
    SetConsoleTextAttribute(console, hex_word(args[3].c_str()));

    std::string written;
    const UINT own_code_page = GetConsoleOutputCP();
    bool utf8_asked = false;
    for (std::size_t i = 4; i < args.size(); ++i) {
        const std::string_view step = args[i];
        if (step == "=utf8") {
            platform::use_utf8_console_output();
            utf8_asked = true;
        } else if (step == "-") {
            sink->reset();
        } else if (step.starts_with('+')) {
            sink->set_color(
                static_cast<runner::Color>(std::strtoul(args[i].c_str() + 1, nullptr, 10)));
        } else {
            sink->write(step);
            written += step;
        }
    }
    sink->flush();
    const bool utf8_while_written = GetConsoleOutputCP() == CP_UTF8;
    platform::restore_console_output();

    // One cell per character: per UTF-8 sequence, the bytes that do not continue one.
    DWORD cells = 0;
    for (const char c : written) {
        cells += (static_cast<unsigned char>(c) & 0xC0U) != 0x80U ? 1 : 0;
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

    std::fprintf(result, "terminal %d colour %d\n%s\n", terminal ? 1 : 0,
                 sink->supports_color() ? 1 : 0, characters.c_str());
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        std::fprintf(result, "%s%02x", i == 0 ? "" : " ", attributes[i]);
    }
    std::fprintf(result, "\n");
    if (utf8_asked) {
        std::fprintf(result, "code page %d %d\n", utf8_while_written ? 1 : 0,
                     GetConsoleOutputCP() == own_code_page ? 1 : 0);
    }
    std::fclose(result);
    return 0;
}
