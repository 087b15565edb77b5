// The quorl executable: binds the real process environment to the in-process command line.
#include <chrono>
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
#include "process_text.hpp"
#include "tool_error.hpp"

int main(int argc, char** argv) {
#ifdef _WIN32
    // Output is bytes, line ends LF, as on every system: no CR LF translation.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    quorl::Context context;
    try {
        context.args = quorl::process_arguments(argc, argv);
    } catch (const quorl::ToolError& error) {
        std::cerr << "error: " << error.what() << '\n';
        return 2;
    }
    context.getenv = quorl::process_environment;
    context.cwd = quorl::process_directory();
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
