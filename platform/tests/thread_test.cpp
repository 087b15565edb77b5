// Named threads: OS-visible names, stack sizes, start errors and thread facts.
#include "platform/thread.hpp"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <unistd.h>
#endif

#include <array>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

namespace {

#ifdef _WIN32
// The thread's description; these headers do not declare the call, so it is looked up.
std::string os_name_of_current_thread() {
    using GetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    const FARPROC proc = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription");
    if (proc == nullptr) {
        return "<no thread descriptions>";
    }
    // GCC's check on function pointer casts accepts void (*)() as a go-between, so the two-step
    // cast raises no warning about unrelated types.
    const auto get_description =
        reinterpret_cast<GetThreadDescriptionFn>(reinterpret_cast<void (*)()>(proc));
    PWSTR wide = nullptr;
    if (FAILED(get_description(GetCurrentThread(), &wide))) {
        return "<error>";
    }
    const std::u8string text = std::filesystem::path(wide).u8string();
    // The system allocated the description for the caller, who must release it with LocalFree;
    // `text` already holds its own copy.
    LocalFree(wide);
    return std::string(text.begin(), text.end());
}

// The reservation of the calling thread's stack.
std::size_t current_stack_size() {
    ULONG_PTR low = 0;
    ULONG_PTR high = 0;
    GetCurrentThreadStackLimits(&low, &high);
    return high - low;
}

std::size_t page_size() {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwPageSize;
}

// Windows reserves address space in units of 64 KiB, so a stack reservation is no smaller than
// this.
constexpr std::size_t smallest_stack = 64 * 1024;
#else
std::string os_name_of_current_thread() {
    std::array<char, 64> buffer{};
    if (pthread_getname_np(pthread_self(), buffer.data(), buffer.size()) != 0) {
        return "<error>";
    }
    return buffer.data();
}

std::size_t current_stack_size() {
    std::size_t size = 0;
    pthread_attr_t attributes;
    // A failed query leaves `size` at 0, which fails both lower bounds in the stack test. A
    // successful one may allocate inside `attributes`, hence the destroy call.
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &size);
        pthread_attr_destroy(&attributes);
    }
    return size;
}

std::size_t page_size() {
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

const auto smallest_stack = static_cast<std::size_t>(PTHREAD_STACK_MIN);
#endif

// The body asks the system for its own name, so the name must be in place before the body runs,
// not merely soon after the start.
TEST(NamedThread, NameIsVisibleToTheBody) {
    struct NameCase {
        std::string given;
        std::string visible;
    };
#ifdef _WIN32
    // Descriptions are not shortened; a name that is not UTF-8 is left off rather than changed.
    const NameCase cases[] = {
        {"golden_list", "golden_list"},
        {"golden_list_empty_and_longer_than_fifteen", "golden_list_empty_and_longer_than_fifteen"},
        {"abcdefghijklmn\xc3\xa9xyz", "abcdefghijklmn\xc3\xa9xyz"},
        {"not \xff UTF-8", ""},
    };
#else
    // Shortened to 15 bytes on a character boundary.
    const NameCase cases[] = {
        {"golden_list", "golden_list"},
        {"exactly_15_byte", "exactly_15_byte"},
        {"golden_list_empty", "golden_list_emp"},
        // "é" takes bytes 15 and 16; half of it must not be kept.
        {"abcdefghijklmn\xc3\xa9xyz", "abcdefghijklmn"},
        {"abcdefghijklm\xc3\xa9xyz", "abcdefghijklm\xc3\xa9"},
    };
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        std::string seen;
        auto thread = platform::NamedThread::start(c.given, 256 * 1024,
                                                   [&seen] { seen = os_name_of_current_thread(); });
        // The body writes `seen` by reference; joining first keeps the variable alive for it and
        // orders the write before the comparison.
        thread.join();
        EXPECT_EQ(seen, c.visible);
    }
}

TEST(NamedThread, StackSizeIsAtLeastTheRequestRoundedToPages) {
    const std::size_t page = page_size();
    const std::size_t requested = 3 * 1024 * 1024 + 1;
    // Rounds up to whole pages. With 4096-byte pages, 3145729 bytes is one more than 768 pages, so
    // the result is 769 pages, or 3149824 bytes. The extra byte in `requested` is what makes the
    // rounding observable.
    const std::size_t rounded = (requested + page - 1) / page * page;
    // A request of 0 names no size, so that case is held only to the system's smallest stack.
    const std::size_t cases[] = {requested, 0};
    for (const std::size_t asked : cases) {
        SCOPED_TRACE(asked);
        std::size_t seen = 0;
        auto thread =
            platform::NamedThread::start("stack", asked, [&seen] { seen = current_stack_size(); });
        thread.join();
        if (asked == 0) {
            EXPECT_GE(seen, smallest_stack);
        } else {
            // No upper bound: the C library may hand out a cached, larger stack of an
            // earlier thread.
            EXPECT_GE(seen, rounded);
        }
    }
}

TEST(NamedThread, RefusedForLackOfResourcesComparesEqualToTryAgain) {
    // Far beyond any address space: the stack cannot be mapped, which pthreads reports as EAGAIN.
    const std::size_t impossible = std::size_t{1} << 60;
    try {
        platform::NamedThread::start("huge", impossible, [] {});
        ADD_FAILURE() << "a thread with an impossible stack started";
    } catch (const std::system_error& e) {
        // Comparing with std::errc goes through the error category's mapping, so a system-specific
        // code also matches if its category treats it as equivalent to this condition.
        EXPECT_EQ(e.code(), std::errc::resource_unavailable_try_again) << e.what();
    }
}

TEST(NamedThread, JoinMoveAndDetachOnDestruction) {
    std::uint64_t body_id = 0;
    // `body_id` is a plain integer written by the new thread, so it may be read only after the
    // join, which here happens through `moved`.
    auto thread = platform::NamedThread::start(
        "ids", 0, [&body_id] { body_id = platform::current_thread_os_id(); });
    EXPECT_TRUE(thread.joinable());
    platform::NamedThread moved = std::move(thread);
    EXPECT_FALSE(thread.joinable());  // NOLINT(bugprone-use-after-move)
    moved.join();
    EXPECT_FALSE(moved.joinable());
    // A handle that was already joined must report the mistake by throwing, not block or quietly
    // succeed.
    EXPECT_THROW(moved.join(), std::system_error);
    EXPECT_NE(body_id, 0U);
    EXPECT_NE(body_id, platform::current_thread_os_id());

    // The detached thread may outlive this scope, so it holds its own shared_ptr copy and not a
    // reference to a local. With no join to order the accesses, the flag has to be atomic.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    {
        auto unjoined =
            platform::NamedThread::start("detached", 0, [finished] { *finished = true; });
    }  // destroyed unjoined: detached, not terminated
    // The flag is the only sign that the body ran, since no handle is left to join.
    while (!finished->load()) {
        std::this_thread::yield();
    }
}

TEST(ThreadFacts, ProcessorsAndProcessId) {
    EXPECT_GT(platform::logical_processors(), 0U);
#ifdef _WIN32
    EXPECT_EQ(platform::current_process_id(), static_cast<int>(GetCurrentProcessId()));
    EXPECT_EQ(platform::current_thread_os_id(), std::uint64_t{GetCurrentThreadId()});
#else
    EXPECT_EQ(platform::current_process_id(), static_cast<int>(getpid()));
    // The expected value is the kernel's thread id, not the pthread_self handle, which is a
    // different value.
    EXPECT_EQ(platform::current_thread_os_id(), static_cast<std::uint64_t>(gettid()));
#endif
}

}  // namespace
