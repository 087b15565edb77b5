// Child processes started with posix_spawn in a process group of their own, with three pipes
// drained by one poll loop that also watches the exit, the time limit and a cancellation.
#include "platform/process.hpp"

#include "capture_storage.hpp"
#include "child_registry.hpp"
#include "launch_check.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

extern char** environ;

namespace platform {
namespace {

[[noreturn]] void throw_errno(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

// A descriptor this process owns, closed with it.
class OwnedDescriptor {
  public:
    OwnedDescriptor() = default;
    explicit OwnedDescriptor(int fd) : fd_(fd) {}
    OwnedDescriptor(OwnedDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    OwnedDescriptor& operator=(OwnedDescriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    OwnedDescriptor(const OwnedDescriptor&) = delete;
    OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
    ~OwnedDescriptor() { reset(); }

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
    OwnedDescriptor read_end;
    OwnedDescriptor write_end;
};

// Close-on-exec from birth, so a child started by another thread at the same moment never
// inherits these ends; the child's own copies are made by dup2, which clears the flag.
Pipe make_pipe() {
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw_errno(errno, "cannot create pipe");
    }
    return Pipe{OwnedDescriptor(fds[0]), OwnedDescriptor(fds[1])};
}

// The parent's environment with the overrides set or replaced; the parent's own is left alone.
// Returns the null-terminated list for the spawn; `override_texts` keeps the overrides' entries.
std::vector<char*> child_environment(const ProcessLaunch& launch,
                                     std::vector<std::string>& override_texts) {
    const auto& overrides = launch.env_overrides;
    // Plain loops and strncmp: the debug build, which the main job uses, runs this per child.
    const auto overridden = [&overrides](const char* entry) {
        for (const auto& override_entry : overrides) {
            const std::string& name = override_entry.first;
            if (std::strncmp(entry, name.c_str(), name.size()) == 0 && entry[name.size()] == '=') {
                return true;
            }
        }
        return false;
    };
    // The inherited entries are passed as they are, not copied: every child would otherwise
    // copy the whole environment, one string per variable.
    std::vector<char*> pointers;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (!overridden(*entry)) {
            pointers.push_back(*entry);
        }
    }
    // Reserved first: the pointers below point into these strings.
    override_texts.reserve(overrides.size());
    for (std::size_t i = 0; i < overrides.size(); ++i) {
        const auto& [name, value] = overrides[i];
        bool repeated_later = false;
        for (std::size_t j = i + 1; j < overrides.size(); ++j) {
            repeated_later = repeated_later || overrides[j].first == name;
        }
        if (!repeated_later) {  // the last override of a name wins
            override_texts.push_back(name + "=" + value);
            pointers.push_back(override_texts.back().data());
        }
    }
    pointers.push_back(nullptr);
    return pointers;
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
    void close_from(int fd) {
        if (const int error = ::posix_spawn_file_actions_addclosefrom_np(&actions_, fd);
            error != 0) {
            throw_errno(error, "posix_spawn_file_actions_addclosefrom_np");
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
        // A group of its own: the child can be ended with all it started, and a terminal's Ctrl-C
        // reaches this program alone, which then ends the child itself.
        const int error3 = ::posix_spawnattr_setpgroup(&attributes_, 0);
        const int error4 = ::posix_spawnattr_setflags(
            &attributes_, static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                             POSIX_SPAWN_SETPGROUP));
        const int error = error1 != 0   ? error1
                          : error2 != 0 ? error2
                          : error3 != 0 ? error3
                                        : error4;
        if (error != 0) {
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

void end_group(pid_t pid) {
    if (pid > 0) {
        ::kill(-pid, SIGKILL);
    }
}

// A child as cancel_all_children ends it: its process group, and a stop pipe that, once written,
// stays readable for the loop that drains the child.
class ChildGroup final : public CancellableChild {
  public:
    Pipe stop = make_pipe();
    pid_t pid = -1;  // set before the registration hears that the child started

    // The stop comes first: a loop woken by the child's death then sees the stop as well, and
    // reports the child as cancelled rather than as a child that was killed.
    void cancel() noexcept override {
        const char byte = 1;
        (void)!::write(stop.write_end.get(), &byte, 1);
        end_group(pid);
    }
};

// A started child whose group is ended and which is reaped on every path, so neither a process
// nor a zombie is left behind by an exception.
class Child {
  public:
    explicit Child(pid_t pid) : pid_(pid) {}
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pid_ > 0) {
            end_group(pid_);
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }

    // The child has exited but is not reaped, so its id still names the group: end what is left
    // in it, then reap.
    int reap() {
        end_group(pid_);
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

    // True once the child has exited; it stays unreaped.
    bool has_exited() const {
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == pid_;
    }

    pid_t pid() const { return pid_; }

  private:
    pid_t pid_;
};

// Collects one stream's bytes into storage that becomes the captured text (see CaptureStorage).
class StreamCollector {
  public:
    explicit StreamCollector(OwnedDescriptor fd) : fd_(std::move(fd)) {}

    bool open() const { return fd_.get() >= 0; }
    int fd() const { return fd_.get(); }

    // Reads what the pipe holds now; closes it at its end or on a read error. Once the bytes are
    // lost, reads land in `scratch` and are dropped, so that the child never blocks on a full
    // pipe.
    void read_some(char* scratch, std::size_t scratch_size) {
        std::span<char> space(scratch, scratch_size);
        if (!read_failed_ && !failure_) {
            try {
                space = storage_.next_read();
            } catch (...) {
                failure_ = std::current_exception();
                storage_.clear();
            }
        }
        const bool keeping = !read_failed_ && !failure_;
        const ssize_t got = ::read(fd_.get(), space.data(), space.size());
        if (got == 0) {
            fd_.reset();
            return;
        }
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                return;
            }
            read_failed_ = true;
            storage_.clear();
            fd_.reset();
            return;
        }
        if (keeping) {
            storage_.commit(static_cast<std::size_t>(got));
        }
    }

    // Stops reading: what came so far is kept.
    void close() { fd_.reset(); }

    // Rethrows what kept the bytes from being held (out of memory).
    CapturedText finish() {
        if (failure_) {
            std::rethrow_exception(failure_);
        }
        return storage_.take();
    }

  private:
    OwnedDescriptor fd_;
    CaptureStorage storage_;
    bool read_failed_ = false;
    std::exception_ptr failure_;
};

using Clock = std::chrono::steady_clock;

// Milliseconds until `deadline`, rounded up, for poll; -1 without one.
int poll_timeout(std::optional<Clock::time_point> deadline) {
    if (!deadline) {
        return -1;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT32_MAX));
}

// A descriptor that becomes readable when the child exits; -1 where the system has none, and the
// drain loop then looks every few milliseconds instead.
OwnedDescriptor exit_notifier(pid_t pid) {
    return OwnedDescriptor(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
}

// A program name with a slash is a path; a relative one is fixed against the parent's directory
// now, so that the child's working directory does not change which program runs.
std::string program_path(const std::string& program) {
    if (program.find('/') == std::string::npos || program.front() == '/') {
        return program;
    }
    return (std::filesystem::current_path() / program).string();
}

}  // namespace

ProcessResult run_and_capture(const ProcessLaunch& launch) {
    check_launch(launch);
    const bool search_path = launch.program.find('/') == std::string::npos;
    const std::string program = program_path(launch.program);

    std::vector<std::string> arg_texts;
    arg_texts.reserve(launch.args.size() + 1);
    arg_texts.push_back(launch.program);
    arg_texts.insert(arg_texts.end(), launch.args.begin(), launch.args.end());
    std::vector<char*> argv = pointers_to(arg_texts);
    std::vector<std::string> env_texts;
    std::vector<char*> envp = child_environment(launch, env_texts);

    ChildGroup cancellable;
    ChildRegistration registration(cancellable);
    Pipe input = make_pipe();
    Pipe output = make_pipe();
    Pipe error = make_pipe();

    SpawnFileActions actions;
    actions.dup2(input.read_end.get(), STDIN_FILENO);
    actions.dup2(output.write_end.get(), STDOUT_FILENO);
    actions.dup2(error.write_end.get(), STDERR_FILENO);
    // Whatever this process inherited or opened without close-on-exec stays out of the child.
    actions.close_from(STDERR_FILENO + 1);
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
    cancellable.pid = pid;
    registration.started();

    // Only the child may hold these now: our copies would keep the pipes from ever ending, and
    // closing stdin's write end gives the child an empty input.
    input.read_end.reset();
    output.write_end.reset();
    error.write_end.reset();
    input.write_end.reset();

    StreamCollector out(std::move(output.read_end));
    StreamCollector err(std::move(error.read_end));
    const OwnedDescriptor exit_fd = exit_notifier(pid);
    constexpr std::size_t scratch_size = std::size_t{64} * 1024;
    const std::unique_ptr<char[]> scratch(new char[scratch_size]);

    ProcessResult result;
    bool cancelled = false;
    std::optional<int> status;
    std::optional<Clock::time_point> limit_at;
    if (launch.time_limit) {
        limit_at = Clock::now() + *launch.time_limit;
    }
    std::optional<Clock::time_point> grace_until;
    // One loop drains both pipes, notices the exit, the time limit and a cancellation, so that
    // no pipe ever fills while another is read and nothing waits without a bound it can lift.
    for (;;) {
        if (status && ((!out.open() && !err.open()) || cancelled)) {
            break;
        }
        std::vector<pollfd> fds;
        const auto watch = [&fds](int fd) {
            fds.push_back({fd, fd >= 0 ? static_cast<short>(POLLIN) : short{0}, 0});
        };
        watch(out.fd());
        watch(err.fd());
        watch(status ? -1 : exit_fd.get());
        watch(cancelled ? -1 : cancellable.stop.read_end.get());
        std::optional<Clock::time_point> deadline = status ? grace_until : limit_at;
        if (!status && exit_fd.get() < 0) {
            const auto soon = Clock::now() + std::chrono::milliseconds(5);
            deadline = deadline ? std::min(*deadline, soon) : soon;
        }
        const int ready = ::poll(fds.data(), fds.size(), poll_timeout(deadline));
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw_errno(errno, "cannot wait for child process");
        }
        if (fds[3].revents != 0) {
            cancelled = true;
            end_group(pid);
        }
        if (fds[0].revents != 0) {
            out.read_some(scratch.get(), scratch_size);
        }
        if (fds[1].revents != 0) {
            err.read_some(scratch.get(), scratch_size);
        }
        if (!status && (fds[2].revents != 0 || (exit_fd.get() < 0 && child.has_exited()))) {
            status = child.reap();
            grace_until = Clock::now() + launch.output_grace;
            continue;
        }
        if (ready == 0 && deadline && Clock::now() >= *deadline) {
            if (status) {
                result.output_left_open = true;
                break;
            }
            if (limit_at && Clock::now() >= *limit_at && !result.timed_out) {
                result.timed_out = true;
                limit_at.reset();
                end_group(pid);
            }
        }
    }
    if (cancelled) {
        throw_cancelled();
    }
    out.close();
    err.close();
    result.out = out.finish();
    result.err = err.finish();
    if (WIFEXITED(*status)) {
        result.exit_code = WEXITSTATUS(*status);
    } else if (WIFSIGNALED(*status)) {
        result.signal = WTERMSIG(*status);
    }
    return result;
}

}  // namespace platform
