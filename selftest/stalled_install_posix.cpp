// A pipe opened for writing without blocking succeeds only once a reader has it open, which is
// how this side knows that the test has come to its golden file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>

#include "stalled_install.hpp"

namespace golden {

namespace fs = std::filesystem;

namespace {

// Bounds each wait loop below: 2000 sleeps of 10 ms come to about 20 seconds. release() counts
// afresh for each pipe, so with two pipes it can take twice that.
constexpr int kWaitSteps = 2000;  // of 10 ms

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// Builds the installed tree in the scratch directory. Neither copy_file nor mkfifo replaces an
// existing file, so a second install in the same scratch directory throws.
StalledInstall::StalledInstall(const ScratchDir& scratch) {
    const fs::path bin = scratch.cwd() / "install" / "bin";
    fs::create_directories(bin);
    golden_live_ = bin / "golden_live";
    fs::copy_file(SELFTEST_GOLDEN_LIVE, golden_live_);
    const fs::path golden = (bin / SELFTEST_INSTALLED_GOLDEN_DIR).lexically_normal();
    fs::create_directories(golden);
    for (const fs::directory_entry& entry : fs::directory_iterator(SELFTEST_GOLDEN_DIR)) {
        // stem() drops the last extension, so list_empty.stdout gives list_empty and is skipped.
        // Those names must stay free for the pipes made below.
        if (!entry.path().stem().string().starts_with("list_empty")) {
            fs::copy_file(entry.path(), golden / entry.path().filename());
        }
    }
    for (const char* name : {"list_empty.exitcode", "list_empty.stdout"}) {
        const fs::path pipe = golden / name;
        if (::mkfifo(pipe.c_str(), 0600) != 0) {
            throw std::runtime_error("cannot make the pipe " + pipe.string());
        }
        pipes_.push_back(pipe);
        // Kept in step with pipes_: the same index in both vectors means the same pipe.
        writers_.push_back(-1);
    }
}

StalledInstall::~StalledInstall() {
    for (const int writer : writers_) {
        if (writer >= 0) {
            ::close(writer);
        }
    }
}

bool StalledInstall::wait_until_stalled() {
    for (int step = 0; step < kWaitSteps; ++step) {
        for (std::size_t i = 0; i < pipes_.size(); ++i) {
            if (writers_[i] < 0) {
                // With no reader this open fails at once and the slot stays -1 for the next round.
                // Once it succeeds, the reader blocks, because the pipe has a writer but no data.
                // O_CLOEXEC keeps the write end out of programs started meanwhile, where it would
                // hold back the reader's end of file.
                writers_[i] = ::open(pipes_[i].c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            }
            if (writers_[i] >= 0) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Serves the pipes in the order the test reads them, starting with any writer wait_until_stalled()
// already opened. Closing each one after its bytes gives the reader its end of file, so that it
// can go on to the next pipe.
void StalledInstall::release() {
    for (std::size_t i = 0; i < pipes_.size(); ++i) {
        for (int step = 0; step < kWaitSteps && writers_[i] < 0; ++step) {
            writers_[i] = ::open(pipes_[i].c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writers_[i] < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        // No reader came in time, so the remaining pipes are not tried either.
        if (writers_[i] < 0) {
            return;
        }
        const std::string bytes = read_bytes(fs::path(SELFTEST_GOLDEN_DIR) / pipes_[i].filename());
        // Far below the pipe's capacity: written at once.
        (void)!::write(writers_[i], bytes.data(), bytes.size());
        ::close(writers_[i]);
        // Marks the descriptor as closed, so that the destructor does not close that number again.
        writers_[i] = -1;
    }
}

}  // namespace golden
