// Capture of a child's output: platform::run_and_capture against a bare reader thread that
// appends to one string, both reading this same program in its `emit` role. One case per
// process, so that the caller can read the peak memory of the measuring process alone.
//   capture_bench emit <bytes> [both]       the child: writes <bytes> to stdout (and stderr)
//   capture_bench platform <bytes> [both]   prints "<seconds> <stdout bytes> <stderr bytes>"
//   capture_bench bare <bytes>
//   capture_bench chunked <bytes>           a reader whose peak stays near the output size
// The bare readers talk to the OS directly on purpose: they are the floor the platform layer is
// measured against.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/process.hpp"

extern char** environ;

namespace {

constexpr std::size_t kChunk = 64 * 1024;

int emit(std::size_t bytes, bool both) {
    std::vector<char> block(kChunk, 'x');
    for (std::size_t i = 0; i < kChunk; i += 64) {
        block[i + 63] = '\n';
    }
    std::size_t left = bytes;
    while (left > 0) {
        const std::size_t n = left < kChunk ? left : kChunk;
        if (std::fwrite(block.data(), 1, n, stdout) != n)
            return 1;
        if (both && std::fwrite(block.data(), 1, n, stderr) != n)
            return 1;
        left -= n;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

std::string self_path() {
    return std::filesystem::canonical("/proc/self/exe").string();
}

// Starts `emit <bytes>` with stdout on a pipe; returns the read end.
int spawn_emitter(std::size_t bytes, pid_t& pid) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2");
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::string program = self_path();
    std::string role = "emit";
    std::string size = std::to_string(bytes);
    char* argv[] = {program.data(), role.data(), size.data(), nullptr};
    if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0) {
        throw std::runtime_error("posix_spawn");
    }
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    return out[0];
}

void reap(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// The floor: one thread, one fixed buffer, one growing string.
std::string bare_capture(std::size_t bytes) {
    pid_t pid = -1;
    const int fd = spawn_emitter(bytes, pid);
    std::string captured;
    std::thread reader([&] {
        std::vector<char> buffer(kChunk);
        for (;;) {
            const ssize_t got = ::read(fd, buffer.data(), buffer.size());
            if (got > 0) {
                captured.append(buffer.data(), static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                break;
            }
        }
    });
    reap(pid);
    reader.join();
    ::close(fd);
    return captured;
}

// Keeps the output in separately mapped blocks and joins them into an exactly sized string,
// releasing each block as soon as it is copied: peak memory stays near one copy of the output.
std::string chunked_capture(std::size_t bytes) {
    constexpr std::size_t kBlock = std::size_t{4} << 20;
    pid_t pid = -1;
    const int fd = spawn_emitter(bytes, pid);
    std::vector<std::unique_ptr<char[]>> blocks;
    std::size_t total = 0;
    std::size_t used = kBlock;
    // Reads land in one small buffer that stays in cache; a read straight into fresh block
    // memory takes its page faults inside the kernel while the writer waits on a full pipe.
    std::thread reader([&] {
        std::vector<char> buffer(kChunk);
        for (;;) {
            const ssize_t got = ::read(fd, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            std::size_t n = static_cast<std::size_t>(got);
            const char* from = buffer.data();
            while (n > 0) {
                if (used == kBlock) {
                    blocks.push_back(std::make_unique_for_overwrite<char[]>(kBlock));
                    used = 0;
                }
                const std::size_t step = std::min(n, kBlock - used);
                std::memcpy(blocks.back().get() + used, from, step);
                used += step;
                total += step;
                from += step;
                n -= step;
            }
        }
    });
    reap(pid);
    reader.join();
    ::close(fd);
    std::string captured;
    captured.reserve(total);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const std::size_t n = i + 1 < blocks.size() ? kBlock : total - i * kBlock;
        captured.append(blocks[i].get(), n);
        blocks[i].reset();
    }
    return captured;
}

void report(std::chrono::steady_clock::duration elapsed, std::size_t out, std::size_t err) {
    std::printf("%.6f %zu %zu\n", std::chrono::duration<double>(elapsed).count(), out, err);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: capture_bench emit|platform|bare|chunked <bytes> [both]\n");
        return 2;
    }
    const std::string_view role = argv[1];
    const std::size_t bytes = std::strtoull(argv[2], nullptr, 10);
    const bool both = argc > 3 && std::string_view(argv[3]) == "both";
    if (role == "emit") {
        return emit(bytes, both);
    }
    const auto start = std::chrono::steady_clock::now();
    if (role == "platform") {
        platform::ProcessSpec launch;
        launch.program = self_path();
        launch.args = {"emit", argv[2]};
        if (both)
            launch.args.emplace_back("both");
        const platform::ProcessResult result = platform::run_and_capture(launch);
        report(std::chrono::steady_clock::now() - start, result.out.size(), result.err.size());
        return result.exit_code == 0 ? 0 : 1;
    }
    if (role == "bare" || role == "chunked") {
        const std::string captured = role == "bare" ? bare_capture(bytes) : chunked_capture(bytes);
        report(std::chrono::steady_clock::now() - start, captured.size(), 0);
        return captured.size() == bytes ? 0 : 1;
    }
    std::fprintf(stderr, "unknown role: %s\n", argv[1]);
    return 2;
}
