// A helper of the Windows console tests, run attached to a console: writes through the output
// sink that a run without TERM chooses, then reads the console's cells back.
// Extend this one only for what the output sink leaves on a real console; for anything else a
// child process does use platform/tests/child_program.cpp.
//
//   runner_console_probe RESULT DEFAULTS LATER STEP...
//
// DEFAULTS (hexadecimal) are the console's attributes when the sink is made, LATER those it is
// given behind the sink's back right after. Each STEP is "+N" (set colour N), "-" (reset) or text
// to write. RESULT receives three lines: "terminal T colour C" (standard output counted as a
// terminal, the sink able to colour: 0 or 1), the characters written and their attributes in
// hexadecimal. Exit status: 0, or 2 when there is no console or no result file.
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

#include "platform/environment.hpp"
#include "term/output_sink_choice.hpp"

namespace {

std::uint16_t hex_word(const char* text) {
    return static_cast<std::uint16_t>(std::strtoul(text, nullptr, 16));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        return 2;
    }
    std::FILE* result = std::fopen(argv[1], "wb");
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
    SetConsoleTextAttribute(console, hex_word(argv[2]));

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
    SetConsoleTextAttribute(console, hex_word(argv[3]));

    std::string written;
    for (int i = 4; i < argc; ++i) {
        const std::string_view step = argv[i];
        if (step == "-") {
            sink->reset();
        } else if (step.starts_with('+')) {
            sink->set_color(static_cast<runner::Color>(std::strtoul(argv[i] + 1, nullptr, 10)));
        } else {
            sink->write(step);
            written += step;
        }
    }
    sink->flush();

    const auto cells = static_cast<DWORD>(written.size());
    std::string characters(written.size(), '\0');
    std::vector<WORD> attributes(written.size());
    DWORD got = 0;
    ReadConsoleOutputCharacterA(console, characters.data(), cells, info.dwCursorPosition, &got);
    characters.resize(got);
    ReadConsoleOutputAttribute(console, attributes.data(), cells, info.dwCursorPosition, &got);
    attributes.resize(got);

    std::fprintf(result, "terminal %d colour %d\n%s\n", terminal ? 1 : 0,
                 sink->supports_color() ? 1 : 0, characters.c_str());
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        std::fprintf(result, "%s%02x", i == 0 ? "" : " ", attributes[i]);
    }
    std::fprintf(result, "\n");
    std::fclose(result);
    return 0;
}
