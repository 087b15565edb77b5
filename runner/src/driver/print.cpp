// runner::print, runner::eprint and runner::start_thread: a test's own writes, and the threads it
// starts, go where its capture says.
#include "runner/print.hpp"

#include <cstdio>
#include <memory>
#include <utility>

#include "driver/capture.hpp"
#include "driver/test_context.hpp"
#include "driver/test_execution.hpp"
#include "runner/assert.hpp"

namespace runner {
namespace {

void write_console(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

}  // namespace

void print(std::string_view text) {
    if (CaptureBuffer* const capture = thread_capture()) {
        capture->append(text);
    } else {
        // Where the test's printf would go: a test may have sent standard output elsewhere.
        write_console(stdout, text);
    }
}

void eprint(std::string_view text) {
    if (CaptureBuffer* const capture = thread_capture()) {
        capture->append(text);
    } else {
        write_console(stderr, text);
    }
}

std::jthread start_thread(std::function<void()> body) {
    // The new thread owns a share of the test (and so of its capture): it may outlive the test
    // that started it.
    TestContext* const parent = thread_test();
    std::shared_ptr<TestContext> test = parent ? parent->shared_from_this() : nullptr;
    return std::jthread([test = std::move(test), body = std::move(body)] {
        set_thread_test(test.get());
        try {
            body();
        } catch (const TestSkipped& skipped) {
            // Skipping from any of the test's threads ends the test as ignored.
            if (test) {
                test->note_skip(skipped.reason());
            } else {
                set_thread_test(nullptr);
                throw;
            }
        } catch (...) {
            // A failure here fails the test that started the thread, with its report in the
            // test's output, instead of ending the process.
            if (test) {
                report_current_exception(*test->entry, test->thread_name);
                test->thread_failed = true;
            } else {
                set_thread_test(nullptr);
                throw;
            }
        }
        set_thread_test(nullptr);
    });
}

}  // namespace runner
