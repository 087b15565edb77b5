// Named threads: OS-visible names, stack sizes, start errors and thread facts.
#include "platform/thread.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <system_error>

namespace {

std::string os_name_of_current_thread() {
    std::array<char, 64> buffer{};
    if (pthread_getname_np(pthread_self(), buffer.data(), buffer.size()) != 0) {
        return "<error>";
    }
    return buffer.data();
}

TEST(NamedThread, NameIsVisibleToTheBodyShortenedOnACharacterBoundary) {
    struct NameCase {
        std::string given;
        std::string visible;
    };
    const NameCase cases[] = {
        {"golden_list", "golden_list"},
        {"exactly_15_byte", "exactly_15_byte"},
        {"golden_list_empty", "golden_list_emp"},
        // "é" takes bytes 15 and 16; half of it must not be kept.
        {"abcdefghijklmn\xc3\xa9xyz", "abcdefghijklmn"},
        {"abcdefghijklm\xc3\xa9xyz", "abcdefghijklm\xc3\xa9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        std::string seen;
        auto thread = platform::NamedThread::start(c.given, 256 * 1024,
                                                   [&seen] { seen = os_name_of_current_thread(); });
        thread.join();
        EXPECT_EQ(seen, c.visible);
    }
}

TEST(NamedThread, StackSizeIsAtLeastTheRequestRoundedToPages) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t requested = 3 * 1024 * 1024 + 1;
    const std::size_t rounded = (requested + page - 1) / page * page;
    const std::size_t cases[] = {requested, 0};
    for (const std::size_t asked : cases) {
        SCOPED_TRACE(asked);
        std::size_t seen = 0;
        auto thread = platform::NamedThread::start("stack", asked, [&seen] {
            pthread_attr_t attributes;
            if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
                pthread_attr_getstacksize(&attributes, &seen);
                pthread_attr_destroy(&attributes);
            }
        });
        thread.join();
        if (asked == 0) {
            EXPECT_GE(seen, static_cast<std::size_t>(PTHREAD_STACK_MIN));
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
        EXPECT_EQ(e.code(), std::errc::resource_unavailable_try_again) << e.what();
    }
}

TEST(NamedThread, JoinMoveAndDetachOnDestruction) {
    std::uint64_t body_id = 0;
    auto thread = platform::NamedThread::start(
        "ids", 0, [&body_id] { body_id = platform::current_thread_os_id(); });
    EXPECT_TRUE(thread.joinable());
    platform::NamedThread moved = std::move(thread);
    EXPECT_FALSE(thread.joinable());  // NOLINT(bugprone-use-after-move)
    moved.join();
    EXPECT_FALSE(moved.joinable());
    EXPECT_THROW(moved.join(), std::system_error);
    EXPECT_NE(body_id, 0U);
    EXPECT_NE(body_id, platform::current_thread_os_id());

    auto finished = std::make_shared<std::atomic<bool>>(false);
    {
        auto unjoined =
            platform::NamedThread::start("detached", 0, [finished] { *finished = true; });
    }  // destroyed unjoined: detached, not terminated
    while (!finished->load()) {
        sched_yield();
    }
}

TEST(ThreadFacts, ProcessorsAndProcessId) {
    EXPECT_GT(platform::logical_processors(), 0U);
    EXPECT_EQ(platform::current_process_id(), static_cast<int>(getpid()));
    EXPECT_EQ(platform::current_thread_os_id(), static_cast<std::uint64_t>(gettid()));
}

}  // namespace
