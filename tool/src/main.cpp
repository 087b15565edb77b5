// The quorl executable: binds the real process environment to the in-process command line.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#endif

#include "context.hpp"
#include "process_alive.hpp"

int main(int argc, char** argv) {
#ifdef _WIN32
    // Output is bytes, line ends LF, as on every system: no CR LF translation.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    quorl::Context context;
    context.args.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
    context.getenv = [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        return value != nullptr ? std::optional<std::string>{value} : std::nullopt;
    };
    std::error_code ec;
    context.cwd = std::filesystem::current_path(ec);
    context.out = &std::cout;
    context.err = &std::cerr;
    context.now = [] { return std::chrono::system_clock::now(); };
    context.sleep = [](std::chrono::milliseconds duration) {
        std::this_thread::sleep_for(duration);
    };
    context.process_alive = quorl::process_alive;
    const int status = quorl::run(context);
    std::cout.flush();
    return std::cout ? status : 1;
}
