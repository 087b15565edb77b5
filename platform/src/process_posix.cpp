// Child processes started with posix_spawn, with three pipes drained by two reader threads.
#include "platform/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace platform {
namespace {

[[noreturn]] void throw_errno(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

class FileDescriptor {
  public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { reset(); }

    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) {
            // Retrying close after EINTR could close a descriptor another thread just opened.
            ::close(fd_);
            fd_ = -1;
        }
    }

  private:
    int fd_ = -1;
};

struct Pipe {
    FileDescriptor read_end;
    FileDescriptor write_end;
};

// Close-on-exec from birth, so a child started by another thread at the same moment never
// inherits these ends; the child's own copies are made by dup2, which clears the flag.
Pipe make_pipe() {
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw_errno(errno, "cannot create pipe");
    }
    return Pipe{FileDescriptor(fds[0]), FileDescriptor(fds[1])};
}

void reject_nul(std::string_view text, std::string_view what) {
    if (text.find('\0') != std::string_view::npos) {
        throw std::system_error(std::make_error_code(std::errc::invalid_argument),
                                std::string(what) + " contains a NUL byte");
    }
}

void check_spec(const ProcessSpec& launch) {
    if (launch.program.empty()) {
        // Same as a file that does not exist, whichever way the program would be looked up.
        throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory),
                                "cannot start an empty program name");
    }
    reject_nul(launch.program, "program name");
    for (const auto& arg : launch.args) {
        reject_nul(arg, "argument");
    }
    for (const auto& [name, value] : launch.env_overrides) {
        if (name.empty() || name.find('=') != std::string::npos) {
            throw std::system_error(std::make_error_code(std::errc::invalid_argument),
                                    "invalid environment variable name '" + name + "'");
        }
        reject_nul(name, "environment variable name");
        reject_nul(value, "environment variable value");
    }
    if (launch.working_dir) {
        reject_nul(launch.working_dir->native(), "working directory");
    }
}

// The parent's environment with the overrides set or replaced; the parent's own is left alone.
std::vector<std::string> child_environment(const ProcessSpec& launch) {
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        bool overridden = false;
        for (const auto& override_entry : launch.env_overrides) {
            const std::string& name = override_entry.first;
            if (text.size() > name.size() && text.starts_with(name) && text[name.size()] == '=') {
                overridden = true;
                break;
            }
        }
        if (!overridden) {
            entries.emplace_back(text);
        }
    }
    for (std::size_t i = 0; i < launch.env_overrides.size(); ++i) {
        const auto& [name, value] = launch.env_overrides[i];
        bool repeated_later = false;
        for (std::size_t j = i + 1; j < launch.env_overrides.size(); ++j) {
            repeated_later = repeated_later || launch.env_overrides[j].first == name;
        }
        if (!repeated_later) {  // the last override of a name wins
            entries.push_back(name + "=" + value);
        }
    }
    return entries;
}

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (auto& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

class SpawnFileActions {
  public:
    SpawnFileActions() {
        if (const int error = ::posix_spawn_file_actions_init(&actions_); error != 0) {
            throw_errno(error, "posix_spawn_file_actions_init");
        }
    }
    ~SpawnFileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;

    void dup2(int fd, int target) {
        if (const int error = ::posix_spawn_file_actions_adddup2(&actions_, fd, target);
            error != 0) {
            throw_errno(error, "posix_spawn_file_actions_adddup2");
        }
    }
    void chdir(const char* path) {
        if (const int error = ::posix_spawn_file_actions_addchdir_np(&actions_, path); error != 0) {
            throw_errno(error, "posix_spawn_file_actions_addchdir_np");
        }
    }
    const posix_spawn_file_actions_t* get() const { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_{};
};

class SpawnAttributes {
  public:
    SpawnAttributes() {
        if (const int error = ::posix_spawnattr_init(&attributes_); error != 0) {
            throw_errno(error, "posix_spawnattr_init");
        }
        // The child starts with no blocked signals and default SIGPIPE handling whatever the
        // spawning thread had, so it behaves the same from any caller.
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        const int error1 = ::posix_spawnattr_setsigmask(&attributes_, &none);
        const int error2 = ::posix_spawnattr_setsigdefault(&attributes_, &defaults);
        const int error3 = ::posix_spawnattr_setflags(
            &attributes_, static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
        if (const int error = error1 != 0 ? error1 : (error2 != 0 ? error2 : error3); error != 0) {
            ::posix_spawnattr_destroy(&attributes_);
            throw_errno(error, "posix_spawnattr");
        }
    }
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    const posix_spawnattr_t* get() const { return &attributes_; }

  private:
    posix_spawnattr_t attributes_{};
};

// A started child that is reaped on every path, so no zombie is left behind by an exception.
class Child {
  public:
    explicit Child(pid_t pid) : pid_(pid) {}
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pid_ > 0) {
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }

    int wait() {
        int status = 0;
        for (;;) {
            if (::waitpid(pid_, &status, 0) >= 0) {
                pid_ = -1;
                return status;
            }
            if (errno != EINTR) {
                const int error = errno;
                pid_ = -1;  // nothing left that a second wait could reap
                throw_errno(error, "cannot wait for child process");
            }
        }
    }

  private:
    pid_t pid_;
};

// Drains one pipe to its end on a thread of its own; joined on every path.
class StreamReader {
  public:
    explicit StreamReader(FileDescriptor fd) : fd_(std::move(fd)) {}
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;
    ~StreamReader() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    void start() {
        thread_ = std::thread([this] { drain(); });
    }

    // Rethrows what kept the reader from holding the bytes (out of memory).
    std::string finish() {
        thread_.join();
        if (failure_) {
            std::rethrow_exception(failure_);
        }
        return std::move(bytes_);
    }

  private:
    void drain() noexcept {
        try {
            read_blocks();
        } catch (...) {
            failure_ = std::current_exception();
            blocks_.clear();
            bytes_ = std::string();
            discard_rest();
        }
        // Closing here rather than at destruction lets a child still writing see a broken pipe
        // instead of blocking.
        fd_.reset();
    }

    // Reads through one small buffer that stays in cache (page faults on fresh memory then
    // happen outside the read, while the child can go on writing), copies into uninitialised
    // blocks, and joins them once at the end into an exactly sized string, freeing each block as
    // it is copied: a gibibyte of output then costs about one gibibyte of memory, where a
    // doubling string would hold up to twice that while it grows.
    void read_blocks() {
        constexpr std::size_t scratch_size = std::size_t{64} * 1024;
        constexpr std::size_t first_block = std::size_t{64} * 1024;
        constexpr std::size_t later_block = std::size_t{4} * 1024 * 1024;
        const std::unique_ptr<char[]> scratch(new char[scratch_size]);
        std::size_t total = 0;
        for (;;) {
            const ssize_t got = ::read(fd_.get(), scratch.get(), scratch_size);
            if (got == 0) {
                break;
            }
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                blocks_.clear();
                return;
            }
            std::string_view chunk(scratch.get(), static_cast<std::size_t>(got));
            total += chunk.size();
            while (!chunk.empty()) {
                if (blocks_.empty() || blocks_.back().used == blocks_.back().size) {
                    const std::size_t size = blocks_.empty() ? first_block : later_block;
                    blocks_.push_back({std::unique_ptr<char[]>(new char[size]), size, 0});
                }
                Block& block = blocks_.back();
                const std::size_t n = std::min(chunk.size(), block.size - block.used);
                std::memcpy(block.data.get() + block.used, chunk.data(), n);
                block.used += n;
                chunk.remove_prefix(n);
            }
        }
        bytes_.reserve(total);
        for (Block& block : blocks_) {
            bytes_.append(block.data.get(), block.used);
            block.data.reset();
        }
        blocks_.clear();
    }

    // Keeps the child from blocking on a full pipe after the bytes could not be kept.
    void discard_rest() noexcept {
        char scratch[4096];
        for (;;) {
            const ssize_t got = ::read(fd_.get(), scratch, sizeof scratch);
            if (got == 0 || (got < 0 && errno != EINTR)) {
                return;
            }
        }
    }

    FileDescriptor fd_;
    struct Block {
        std::unique_ptr<char[]> data;
        std::size_t size;
        std::size_t used;
    };
    std::vector<Block> blocks_;
    std::string bytes_;
    std::exception_ptr failure_;
    std::thread thread_;
};

// A program name with a slash is a path; a relative one is fixed against the parent's directory
// now, so that the child's working directory does not change which program runs.
std::string program_path(const std::string& program) {
    if (program.find('/') == std::string::npos || program.front() == '/') {
        return program;
    }
    return (std::filesystem::current_path() / program).string();
}

}  // namespace

ProcessResult run_and_capture(const ProcessSpec& launch) {
    check_spec(launch);
    const bool search_path = launch.program.find('/') == std::string::npos;
    const std::string program = program_path(launch.program);

    std::vector<std::string> arg_texts;
    arg_texts.reserve(launch.args.size() + 1);
    arg_texts.push_back(launch.program);
    arg_texts.insert(arg_texts.end(), launch.args.begin(), launch.args.end());
    std::vector<char*> argv = pointers_to(arg_texts);
    std::vector<std::string> env_texts = child_environment(launch);
    std::vector<char*> envp = pointers_to(env_texts);

    Pipe input = make_pipe();
    Pipe output = make_pipe();
    Pipe error = make_pipe();

    SpawnFileActions actions;
    actions.dup2(input.read_end.get(), STDIN_FILENO);
    actions.dup2(output.write_end.get(), STDOUT_FILENO);
    actions.dup2(error.write_end.get(), STDERR_FILENO);
    if (launch.working_dir) {
        actions.chdir(launch.working_dir->c_str());
    }
    const SpawnAttributes attributes;

    pid_t pid = -1;
    const int spawn_error = search_path ? ::posix_spawnp(&pid, program.c_str(), actions.get(),
                                                         attributes.get(), argv.data(), envp.data())
                                        : ::posix_spawn(&pid, program.c_str(), actions.get(),
                                                        attributes.get(), argv.data(), envp.data());
    if (spawn_error != 0) {
        throw_errno(spawn_error, "cannot start " + launch.program);
    }
    Child child(pid);

    // Only the child may hold these now: our copies would keep the pipes from ever ending, and
    // closing stdin's write end gives the child an empty input.
    input.read_end.reset();
    output.write_end.reset();
    error.write_end.reset();
    input.write_end.reset();

    // Declared after the child so that on any exception the readers are joined before the child
    // is reaped; if the second cannot start, its end is closed first and the first drains on.
    StreamReader out_reader(std::move(output.read_end));
    StreamReader err_reader(std::move(error.read_end));
    out_reader.start();
    err_reader.start();

    const int status = child.wait();
    ProcessResult result;
    result.out = out_reader.finish();
    result.err = err_reader.finish();
    if (WIFEXITED(status)) {
        result.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

}  // namespace platform
