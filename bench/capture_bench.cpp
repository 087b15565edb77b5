// Capture of a child's output: platform::run_and_capture against bare reader threads, all
// reading this same program in its `emit` role. One case per process, so that the caller can read
// the peak memory of the measuring process alone.
//   capture_bench emit <bytes> [both]       the child: writes <bytes> to stdout (and stderr)
//   capture_bench platform <bytes> [both]   prints "<seconds> <stdout bytes> <stderr bytes>"
//   capture_bench bare <bytes>              one thread appending to a growing string
//   capture_bench realloc <bytes>           reads into a buffer grown with realloc
//   capture_bench hugepage <bytes>          huge pages, reads through scratch
// The bare readers talk to the OS directly on purpose: they are the floor the platform layer is
// measured against.
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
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

// Reads straight into one buffer grown by doubling with realloc: past the allocator's mapping
// threshold realloc moves the pages (mremap) instead of copying them.
struct MallocText {
    char* data = nullptr;
    std::size_t size = 0;
    ~MallocText() { std::free(data); }
};

std::size_t realloc_capture(std::size_t bytes) {
    pid_t pid = -1;
    const int fd = spawn_emitter(bytes, pid);
    MallocText text;
    std::size_t capacity = 0;
    std::thread reader([&] {
        for (;;) {
            if (text.size == capacity) {
                capacity = capacity == 0 ? kChunk : capacity * 2;
                char* grown = static_cast<char*>(std::realloc(text.data, capacity));
                if (grown == nullptr)
                    std::abort();
                text.data = grown;
            }
            const ssize_t got = ::read(fd, text.data + text.size, capacity - text.size);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            text.size += static_cast<std::size_t>(got);
        }
    });
    reap(pid);
    reader.join();
    ::close(fd);
    return text.size;
}

// The best reader measured on Linux: memory backed by transparent huge pages (a 2 MiB aligned
// mapping, advised, grown by moving it whole to another aligned place), and reads into a 64 KiB
// scratch buffer copied on, so that the page faults happen outside the read while the writer
// refills the pipe (a huge-page fault inside the read holds the pipe for milliseconds). A larger
// pipe (F_SETPIPE_SZ) measured slower still, several times over. Kept as a floor: on the
// machine run_and_capture was tuned on it measured slower than the realloc reader, clearing
// each two-MiB page costing more than the small faults it saves.
constexpr std::size_t kHuge = std::size_t{2} << 20;

char* aligned_reservation(std::size_t size) {
    void* raw = ::mmap(nullptr, size + kHuge, PROT_NONE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (raw == MAP_FAILED)
        std::abort();
    char* const base = static_cast<char*>(raw);
    char* const aligned = reinterpret_cast<char*>(
        (reinterpret_cast<std::uintptr_t>(base) + kHuge - 1) & ~(kHuge - 1));
    if (aligned != base)
        ::munmap(base, static_cast<std::size_t>(aligned - base));
    ::munmap(aligned + size, kHuge - static_cast<std::size_t>(aligned - base));
    return aligned;
}

std::size_t hugepage_capture(std::size_t bytes) {
    pid_t pid = -1;
    const int fd = spawn_emitter(bytes, pid);
    char* data = nullptr;
    std::size_t size = 0;
    std::size_t capacity = 0;
    std::thread reader([&] {
        std::vector<char> scratch(kChunk);
        for (;;) {
            if (size == capacity) {
                const std::size_t grown = capacity == 0 ? kHuge : capacity * 2;
                char* const place = aligned_reservation(grown);
                void* moved = capacity == 0 ? ::mmap(place, grown, PROT_READ | PROT_WRITE,
                                                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0)
                                            : ::mremap(data, capacity, grown,
                                                       MREMAP_MAYMOVE | MREMAP_FIXED, place);
                if (moved == MAP_FAILED)
                    std::abort();
                data = static_cast<char*>(moved);
                ::madvise(data, grown, MADV_HUGEPAGE);
                capacity = grown;
            }
            const ssize_t got =
                ::read(fd, scratch.data(), std::min(scratch.size(), capacity - size));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            std::memcpy(data + size, scratch.data(), static_cast<std::size_t>(got));
            size += static_cast<std::size_t>(got);
        }
    });
    reap(pid);
    reader.join();
    ::close(fd);
    if (data != nullptr)
        ::munmap(data, capacity);
    return size;
}

void report(std::chrono::steady_clock::duration elapsed, std::size_t out, std::size_t err) {
    std::printf("%.6f %zu %zu\n", std::chrono::duration<double>(elapsed).count(), out, err);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: capture_bench emit|platform|bare|realloc|hugepage <bytes> [both]\n");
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
        platform::ProcessLaunch launch;
        launch.program = self_path();
        launch.args = {"emit", argv[2]};
        if (both)
            launch.args.emplace_back("both");
        const platform::ProcessResult result = platform::run_and_capture(launch);
        report(std::chrono::steady_clock::now() - start, result.out.size(), result.err.size());
        return result.exit_code == 0 ? 0 : 1;
    }
    if (role == "bare" || role == "realloc" || role == "hugepage") {
        const std::size_t got = role == "bare"      ? bare_capture(bytes).size()
                                : role == "realloc" ? realloc_capture(bytes)
                                                    : hugepage_capture(bytes);
        report(std::chrono::steady_clock::now() - start, got, 0);
        return got == bytes ? 0 : 1;
    }
    std::fprintf(stderr, "unknown role: %s\n", argv[1]);
    return 2;
}
