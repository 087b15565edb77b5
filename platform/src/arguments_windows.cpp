// The wide command line of the process, split by the Windows rules, as UTF-8.
#include <windows.h>
// After windows.h, whose definitions it needs.
#include <shellapi.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/arguments.hpp"
#include "windows_text.hpp"

namespace platform {
namespace {

// The same strings as the C library gave main (which gets a copy of them from mingw-w64's start
// code, so the pointers differ): then they are the ANSI rendering of the wide command line.
bool is_the_c_librarys_argv(int argc, char** argv) {
    if (argc != __argc || __argv == nullptr) {
        return false;
    }
    for (int i = 0; i < argc; ++i) {
        if (argv[i] == nullptr || __argv[i] == nullptr || std::strcmp(argv[i], __argv[i]) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::vector<std::string> process_arguments(int argc, char** argv) {
    if (!is_the_c_librarys_argv(argc, argv)) {
        return {argv, argv + argc};  // built by the program, from text it holds as UTF-8
    }
    int count = 0;
    const std::unique_ptr<LPWSTR, decltype(&LocalFree)> wide(
        CommandLineToArgvW(GetCommandLineW(), &count), &LocalFree);
    if (!wide) {
        return {argv, argv + argc};  // only when out of memory: the C library's reading is left
    }
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        args.push_back(windows::narrow(wide.get()[i]));
    }
    return args;
}

}  // namespace platform
