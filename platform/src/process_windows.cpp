// Child processes started with CreateProcessW, with two pipes drained by two reader threads.
#include <windows.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/process.hpp"

#include "capture_storage.hpp"
#include "child_registry.hpp"
#include "extended_path.hpp"
#include "launch_check.hpp"
#include "windows_text.hpp"

namespace platform {
namespace {

using windows::throw_last_error;
using windows::widen;

// A handle this process owns, closed with it.
class OwnedHandle {
  public:
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE handle)
        : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    OwnedHandle(OwnedHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    OwnedHandle& operator=(OwnedHandle&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() { reset(); }

    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    void reset() {
        if (handle_ != nullptr) {
            CloseHandle(handle_);
            handle_ = nullptr;
        }
    }

  private:
    HANDLE handle_ = nullptr;
};

struct Pipe {
    OwnedHandle read_end;
    OwnedHandle write_end;
};

// Neither end is inheritable; the child's end is made so just before the start, and only the
// explicit handle list decides what a child receives, so children started by other threads at
// the same moment never get these ends.
Pipe make_pipe() {
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, nullptr, 0)) {
        throw_last_error("cannot create pipe");
    }
    return Pipe{OwnedHandle(read_end), OwnedHandle(write_end)};
}

void make_inheritable(const OwnedHandle& handle) {
    if (!SetHandleInformation(handle.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
        throw_last_error("cannot pass a handle to the child");
    }
}

// Appends one argument so that the child's command-line parser (the rules CommandLineToArgvW
// and the C runtime follow) gives it back unchanged: quoted when empty or holding blanks or
// quotes; backslashes doubled only where they come before a quote.
void append_quoted(std::wstring& line, std::wstring_view arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

std::wstring command_line(const ProcessLaunch& launch) {
    std::wstring line;
    append_quoted(line, widen(launch.program));
    for (const auto& arg : launch.args) {
        line += L' ';
        if (launch.verbatim_args) {
            line += widen(arg);
        } else {
            append_quoted(line, widen(arg));
        }
    }
    return line;
}

bool names_equal(std::wstring_view a, std::wstring_view b) {
    // Windows variable names are case-insensitive.
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The name of an entry "NAME=VALUE"; the drive entries "=C:=C:\dir" keep their leading '='.
std::wstring_view entry_name(std::wstring_view entry) {
    return entry.substr(0, entry.find(L'=', 1));
}

// The parent's environment with the overrides set or replaced (the last of a name wins), in
// the case-insensitive order Windows expects of an environment block. Nothing is removed.
std::wstring environment_block(const ProcessLaunch& launch) {
    std::vector<std::pair<std::wstring, std::wstring>> overrides;
    for (const auto& [name, value] : launch.env_overrides) {
        std::wstring wide_name = widen(name);
        std::wstring wide_value = widen(value);
        const auto same = std::find_if(overrides.begin(), overrides.end(), [&](const auto& o) {
            return names_equal(o.first, wide_name);
        });
        if (same != overrides.end()) {
            same->second = std::move(wide_value);
        } else {
            overrides.emplace_back(std::move(wide_name), std::move(wide_value));
        }
    }

    std::vector<std::wstring> entries;
    const std::unique_ptr<wchar_t, decltype(&FreeEnvironmentStringsW)> parent(
        GetEnvironmentStringsW(), &FreeEnvironmentStringsW);
    for (const wchar_t* entry = parent.get(); entry != nullptr && *entry != L'\0';
         entry += std::wstring_view(entry).size() + 1) {
        const std::wstring_view text(entry);
        const std::wstring_view name = entry_name(text);
        const bool overridden = std::any_of(overrides.begin(), overrides.end(), [&](const auto& o) {
            return names_equal(o.first, name);
        });
        if (!overridden) {
            entries.emplace_back(text);
        }
    }
    for (const auto& [name, value] : overrides) {
        entries.push_back(name + L"=" + value);
    }
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        const std::wstring_view name_a = entry_name(a);
        const std::wstring_view name_b = entry_name(b);
        return CompareStringOrdinal(name_a.data(), static_cast<int>(name_a.size()), name_b.data(),
                                    static_cast<int>(name_b.size()), TRUE) == CSTR_LESS_THAN;
    });
    std::wstring block;
    for (const auto& entry : entries) {
        block += entry;
        block += L'\0';
    }
    block += L'\0';
    return block;
}

class AttributeList {
  public:
    explicit AttributeList(std::vector<HANDLE>& inherited) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        if (!InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
            throw_last_error("cannot prepare the child's attributes");
        }
        if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                       inherited.data(), inherited.size() * sizeof(HANDLE), nullptr,
                                       nullptr)) {
            const DWORD error = GetLastError();
            DeleteProcThreadAttributeList(list_);
            SetLastError(error);
            throw_last_error("cannot limit the child's handles");
        }
    }
    ~AttributeList() { DeleteProcThreadAttributeList(list_); }
    AttributeList(const AttributeList&) = delete;
    AttributeList& operator=(const AttributeList&) = delete;

    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

  private:
    std::vector<char> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// A job that ends the child and everything it started once the last handle to it closes, so an
// ended or interrupted child leaves no process behind.
OwnedHandle make_job() {
    OwnedHandle job(CreateJobObjectW(nullptr, nullptr));
    if (!job) {
        return job;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                 sizeof limits)) {
        job.reset();
    }
    return job;
}

// Collects one stream's bytes into storage that becomes the captured text (see CaptureStorage),
// draining the pipe to its end on a thread of its own; joined on every path.
class StreamCollector {
  public:
    explicit StreamCollector(OwnedHandle handle)
        : handle_(std::move(handle)), done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        if (!done_) {
            throw_last_error("cannot create an event");
        }
    }
    StreamCollector(const StreamCollector&) = delete;
    StreamCollector& operator=(const StreamCollector&) = delete;
    ~StreamCollector() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    void start() {
        thread_ = std::thread([this] { drain(); });
    }

    HANDLE done() const { return done_.get(); }

    // Ends a read still waiting for a writer that outlived the child; the bytes read are kept.
    void abandon() {
        stop_ = true;
        while (WaitForSingleObject(done_.get(), 10) == WAIT_TIMEOUT) {
            CancelSynchronousIo(pthread_gethandle(thread_.native_handle()));
        }
    }

    CapturedText finish() {
        thread_.join();
        if (failure_) {
            std::rethrow_exception(failure_);
        }
        return storage_.take();
    }

  private:
    // Reads land in the storage; after a failure to grow it, the rest of the stream is read
    // into a scratch buffer and dropped, so the writer never blocks.
    void drain() noexcept {
        char discard[4096];
        while (!stop_) {
            std::span<char> target(discard, sizeof discard);
            if (!failure_) {
                try {
                    target = storage_.next_read();
                } catch (...) {
                    failure_ = std::current_exception();
                    storage_.clear();
                    target = std::span<char>(discard, sizeof discard);
                }
            }
            const auto size = static_cast<DWORD>(std::min<std::size_t>(target.size(), 1U << 20));
            DWORD got = 0;
            // The end of the pipe (every writer closed) shows as ERROR_BROKEN_PIPE; any other
            // error also ends the stream, its bytes then being reported as empty.
            if (!ReadFile(handle_.get(), target.data(), size, &got, nullptr)) {
                const DWORD error = GetLastError();
                if (error != ERROR_BROKEN_PIPE && error != ERROR_OPERATION_ABORTED) {
                    storage_.clear();
                }
                break;
            }
            if (!failure_) {
                storage_.commit(got);
            }
        }
        handle_.reset();
        SetEvent(done_.get());
    }

    OwnedHandle handle_;
    OwnedHandle done_;
    std::atomic<bool> stop_{false};
    CaptureStorage storage_;
    std::exception_ptr failure_;
    std::thread thread_;
};

void end_group(HANDLE group, bool is_job) {
    if (is_job) {
        TerminateJobObject(group, 1);
    } else {
        TerminateProcess(group, 1);
    }
}

// A child as cancel_all_children ends it: its job, or its process when it has no job.
class ChildGroup final : public CancellableChild {
  public:
    HANDLE group = nullptr;  // set before the registration hears that the child started
    bool is_job = false;

    void cancel() noexcept override { end_group(group, is_job); }
};

bool has_separator(std::string_view program) {
    return program.find_first_of("/\\") != std::string_view::npos;
}

}  // namespace

ProcessResult run_and_capture(const ProcessLaunch& launch) {
    check_launch(launch);
    // Declared before the registration, so that no cancellation reaches a closed handle.
    OwnedHandle job;
    OwnedHandle process;
    ChildGroup cancellable;
    ChildRegistration registration(cancellable);
    // A program with a separator is a path, fixed against the parent's directory now; a bare
    // name is searched by the system (the program's directory, the current one, PATH, with .exe).
    std::wstring application;
    if (has_separator(launch.program)) {
        // A verbatim (`\\?\`) path is kept: the library would put it on the current drive.
        application = widen(launch.program);
        if (!windows::is_verbatim(application)) {
            application = std::filesystem::absolute(application).wstring();
        }
        // A directory is no program: refused as POSIX refuses it, which not every Windows
        // implementation reports the same way.
        const DWORD attributes = GetFileAttributesW(application.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            throw std::system_error(std::make_error_code(std::errc::permission_denied),
                                    "cannot start " + launch.program + ": it is a directory");
        }
    }
    std::wstring line = command_line(launch);
    std::wstring environment = environment_block(launch);
    std::wstring directory;
    if (launch.working_dir) {
        directory = windows::current_directory_form(*launch.working_dir);
    }

    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    OwnedHandle input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inheritable, OPEN_EXISTING, 0, nullptr));
    if (!input) {
        throw_last_error("cannot open NUL");
    }
    Pipe output = make_pipe();
    Pipe error = make_pipe();
    make_inheritable(output.write_end);
    make_inheritable(error.write_end);
    std::vector<HANDLE> inherited{input.get(), output.write_end.get(), error.write_end.get()};
    const AttributeList attributes(inherited);

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.get();
    startup.StartupInfo.hStdOutput = output.write_end.get();
    startup.StartupInfo.hStdError = error.write_end.get();
    startup.lpAttributeList = attributes.get();

    job = make_job();
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(
            application.empty() ? nullptr : application.c_str(), line.data(), nullptr, nullptr,
            TRUE, EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED,
            environment.data(), directory.empty() ? nullptr : directory.c_str(),
            &startup.StartupInfo, &info)) {
        throw_last_error("cannot start " + launch.program);
    }
    process = OwnedHandle(info.hProcess);
    OwnedHandle thread(info.hThread);
    // A system without nested jobs may refuse when this process is itself in a job; the child
    // then runs without one rather than not at all.
    if (job && !AssignProcessToJobObject(job.get(), process.get())) {
        job.reset();
    }
    const bool in_job = static_cast<bool>(job);
    cancellable.group = in_job ? job.get() : process.get();
    cancellable.is_job = in_job;
    registration.started();
    ResumeThread(thread.get());
    thread.reset();

    // Only the child may hold these now: our copies would keep the pipes from ever ending.
    input.reset();
    output.write_end.reset();
    error.write_end.reset();

    StreamCollector out(std::move(output.read_end));
    StreamCollector err(std::move(error.read_end));
    out.start();
    err.start();

    ProcessResult result;
    const DWORD limit = launch.time_limit
                            ? static_cast<DWORD>(std::min<long long>(
                                  std::max<long long>(launch.time_limit->count(), 0), INFINITE - 1))
                            : INFINITE;
    DWORD waited = WaitForSingleObject(process.get(), limit);
    if (waited == WAIT_TIMEOUT) {
        result.timed_out = true;
        end_group(cancellable.group, cancellable.is_job);
        waited = WaitForSingleObject(process.get(), INFINITE);
    }
    if (waited == WAIT_FAILED) {
        const DWORD wait_error = GetLastError();
        end_group(cancellable.group, cancellable.is_job);
        SetLastError(wait_error);
        throw_last_error("cannot wait for child process");
    }
    DWORD status = 0;
    if (!GetExitCodeProcess(process.get(), &status)) {
        throw_last_error("cannot read the child's exit code");
    }
    // Whatever the tool left running in its job ends with it.
    if (in_job) {
        TerminateJobObject(job.get(), 1);
    }
    // Output held open beyond the grace period by a process outside the job is abandoned.
    const HANDLE done[2] = {out.done(), err.done()};
    const auto grace = std::max<long long>(launch.output_grace.count(), 0);
    if (WaitForMultipleObjects(2, done, TRUE,
                               static_cast<DWORD>(std::min<long long>(grace, INFINITE - 1))) ==
        WAIT_TIMEOUT) {
        result.output_left_open = true;
        out.abandon();
        err.abandon();
    }
    result.out = out.finish();
    result.err = err.finish();
    if (registration.cancelled()) {
        throw_cancelled();
    }
    // A crash status such as 0xC0000005 is an exit code here, read as a signed 32-bit number.
    result.exit_code = static_cast<int>(static_cast<std::int32_t>(status));
    return result;
}

}  // namespace platform
