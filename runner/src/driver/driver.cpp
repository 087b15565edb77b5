// The run loop: start tests up to the thread count, block for the next result (or the next
// long-running deadline), report it, repeat.
#include "driver/driver.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cli/selection.hpp"
#include "cli/shuffle.hpp"
#include "core/fatal_error.hpp"
#include "core/number.hpp"
#include "driver/benchmark_timing.hpp"
#include "driver/early_end.hpp"
#include "driver/interruption.hpp"
#include "driver/process_ending.hpp"
#include "driver/test_execution.hpp"
#include "driver/thread_exit.hpp"
#include "platform/process.hpp"
#include "platform/signals.hpp"
#include "platform/stdio_divert.hpp"
#include "platform/thread.hpp"
#include "runner/assert.hpp"

namespace runner {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kDefaultStackSize = 2 * 1024 * 1024;

struct Message {
    std::size_t id = 0;
    CompletedTest test;
    bool ending = false;  // the test is ending the process (process_ending.hpp)
    // For an ending: how, and what the tests it leaves unfinished had written.
    std::string how = {};
    std::vector<RunningOutput> unfinished = {};
};

// Who an ending on a thread that works for no test is reported as, when no test can be named.
const TestEntry& thread_of_no_test() {
    static const TestEntry entry = [] {
        TestEntry made;
        made.name = "a thread of no test";
        return made;
    }();
    return entry;
}

// The only channel from workers back to the driver.
class ResultQueue {
  public:
    void push(Message message) {
        {
            const std::lock_guard lock(mutex_);
            messages_.push_back(std::move(message));
        }
        ready_.notify_one();
    }
    // Makes a waiting pop return at once, without a message, from now on.
    void wake() {
        {
            const std::lock_guard lock(mutex_);
            woken_ = true;
        }
        ready_.notify_all();
    }
    // Blocks until a message arrives, `deadline` passes or (when `wakeable`) wake() was called.
    std::optional<Message> pop(std::optional<Clock::time_point> deadline, bool wakeable = true) {
        std::unique_lock lock(mutex_);
        const auto has_message = [this, wakeable] {
            return !messages_.empty() || (wakeable && woken_);
        };
        if (deadline) {
            if (!ready_.wait_until(lock, *deadline, has_message)) {
                return std::nullopt;
            }
        } else {
            ready_.wait(lock, has_message);
        }
        if (messages_.empty()) {
            return std::nullopt;
        }
        Message message = std::move(messages_.front());
        messages_.pop_front();
        return message;
    }

  private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Message> messages_;
    bool woken_ = false;
};

// What workers touch; shared so that tests abandoned by fail_fast never outlive it.
struct SharedRun {
    explicit SharedRun(const RunOptions& run_options) : options(run_options) {}
    const RunOptions options;
    std::vector<TestEntry> tests;
    ResultQueue queue;
};

struct RunningTest {
    const TestEntry* entry = nullptr;
    platform::NamedThread thread;
};

// A test as the thread it runs on sees it: the body, then the actions it left for the thread's
// end. They run before the result is posted, so that the result is whole when it arrives and the
// driver shares no other state with the worker.
CompletedTest run_on_this_thread(const TestEntry& entry, const RunOptions& options,
                                 std::string_view thread_name) {
    CompletedTest completed = execute_test(entry, options, thread_name);
    run_thread_exit_actions(completed, thread_name);
    return completed;
}

std::size_t parse_stack_size(const std::optional<std::string>& setting) {
    if (!setting) {
        return kDefaultStackSize;
    }
    const NumberResult number = parse_number(*setting);
    if (!number.ok() || number.value() > SIZE_MAX) {
        return kDefaultStackSize;
    }
    return static_cast<std::size_t>(number.value());
}

class Driver {
  public:
    Driver(const RunOptions& options, Formatter& formatter, RunLog* log,
           const DriverSettings& settings)
        : shared_(std::make_shared<SharedRun>(options)),
          options_(shared_->options),
          formatter_(formatter),
          log_(log),
          settings_(settings) {}

    RunResult run(Registry registry) {
        const InterruptionWaker waker([shared = shared_] { shared->queue.wake(); });
        set_ending_receiver([shared = shared_](TestEnding ending) {
            CompletedTest test;
            test.entry = ending.entry;
            test.outcome.kind = TestOutcome::Kind::failed;
            test.captured = std::move(ending.captured);
            test.failure_message = fmt::format("the process ended by {}", ending.how);
            test.failure_report = std::move(ending.report);
            shared->queue.push(
                {0, std::move(test), true, std::move(ending.how), std::move(ending.unfinished)});
        });
        struct ReceiverReset {
            ~ReceiverReset() { set_ending_receiver(nullptr); }
        } receiver_reset;
        try {
            return run_selection(registry);
        } catch (...) {
            // Whatever ends the run early (an I/O error while reporting), the tests still running
            // end their child processes and remove their temporary paths before the error goes
            // on.
            abandon_running(settings_.early_end_wait);
            throw;
        }
    }

  private:
    RunResult run_selection(Registry registry) {
        const auto run_start = Clock::now();
        std::vector<TestEntry> selection = select_tests(registry, options_);
        tally_.total = selection.size();
        tally_.filtered_out = registry.size() - selection.size();
        tally_.show_output = options_.show_output;

        std::vector<TestEntry>& tests = shared_->tests;
        std::vector<TestEntry> benches;
        for (TestEntry& entry : selection) {
            (options_.run_benchmarks && entry.is_benchmark() ? benches : tests)
                .push_back(std::move(entry));
        }
        const std::optional<std::uint64_t> seed = run_seed(options_);
        formatter_.start_of_run(tally_.total, seed);
        if (seed) {
            shuffle_tests(tests, *seed);
        }

        const bool stopped_early = run_all(tests);
        if (ended_by_test_) {
            // The test ending the process waits for this: every report complete, then it ends
            // the process, and this thread never returns into the program.
            tally_.run_duration = std::chrono::duration_cast<Duration>(Clock::now() - run_start);
            try {
                formatter_.end_of_run(tally_);
            } catch (...) {
                // A report that cannot be written is lost; the process ends all the same, and
                // this thread must not return into the program while another one exits.
            }
            std::fflush(nullptr);  // the report's own stream as well
            reports_completed();
            for (;;) {
                std::this_thread::sleep_for(std::chrono::hours(1));
            }
        }
        RunResult result;
        result.selected = tally_.total;
        if (const int signal = interruption_signal()) {
            // What was running when the stop came; their results, arriving while they unwind,
            // are those of tests cut short.
            for (const auto& [id, running] : running_) {
                interrupted_.emplace(id, running.entry);
            }
            std::vector<const TestEntry*> interrupted;
            for (const auto& [id, entry] : interrupted_) {
                interrupted.push_back(entry);
            }
            abandon_running(settings_.early_end_wait);
            result.interrupted_by = signal;
            result.abandoned_tests = !running_.empty();
            tally_.run_duration = std::chrono::duration_cast<Duration>(Clock::now() - run_start);
            formatter_.run_interrupted(
                tally_, interrupted,
                fmt::format("interrupted by {}", platform::signal_name(signal)));
            return result;
        }
        if (!stopped_early) {
            for (const TestEntry& bench : benches) {
                formatter_.test_started(bench);
                finish(run_benchmark(bench));
            }
        }
        tally_.run_duration = std::chrono::duration_cast<Duration>(Clock::now() - run_start);
        result.success = formatter_.end_of_run(tally_);
        abandon_running(settings_.early_end_wait);
        // Workers that did not end in time are detached with the driver; they end with the
        // process.
        result.abandoned_tests = !running_.empty();
        return result;
    }

    // Ends the child processes of the tests still running and waits, up to `bound`, for them to
    // unwind, so that their temporary paths are gone; their results are dropped. Those still
    // running then are left to the end of the process.
    void abandon_running(std::chrono::nanoseconds bound) {
        if (running_.empty()) {
            return;
        }
        platform::cancel_all_children();
        const Clock::time_point until = Clock::now() + bound;
        while (!running_.empty()) {
            const std::optional<Message> message = shared_->queue.pop(until, false);
            if (!message) {
                note_tests_left_running();
                return;
            }
            if (message->ending) {
                continue;  // its thread is ending the process and is not to be joined
            }
            forget_running(message->id);
        }
    }

    void forget_running(std::size_t id) {
        if (const auto it = running_.find(id); it != running_.end()) {
            if (it->second.thread.joinable()) {
                it->second.thread.join();
            }
            running_.erase(it);
        }
    }

    // Returns true when fail_fast or a stop request ended the run.
    bool run_all(const std::vector<TestEntry>& tests) {
        const std::size_t concurrency = std::max<std::size_t>(settings_.threads, 1);
        const bool parallel = concurrency > 1;
        std::size_t next = 0;
        std::size_t outstanding = 0;
        // Deadlines in start order; since every test gets the same allowance they are sorted.
        std::deque<std::pair<Clock::time_point, std::size_t>> deadlines;
        while (next < tests.size() || outstanding > 0) {
            if (interruption_signal() != 0) {
                return true;
            }
            while (outstanding < concurrency && next < tests.size()) {
                const std::size_t id = next++;
                if (parallel) {
                    deadlines.emplace_back(Clock::now() + settings_.long_running_after, id);
                }
                formatter_.test_started(tests[id]);
                start(id, tests[id]);
                ++outstanding;
            }
            // The worker is not joined before its result arrives, even in a serial run: a test
            // that ends the process waits on its thread for the driver to complete the reports.
            std::optional<Message> message;
            while (!message && interruption_signal() == 0) {
                // Deadlines of tests that have finished are dropped here, from the front, rather
                // than searched for at each result: each is dropped once, whatever the width.
                while (!deadlines.empty() && !running_.contains(deadlines.front().second)) {
                    deadlines.pop_front();
                }
                const std::optional<Clock::time_point> until =
                    deadlines.empty() ? std::nullopt
                                      : std::optional<Clock::time_point>(deadlines.front().first);
                message = shared_->queue.pop(until);
                const auto now = Clock::now();
                while (!deadlines.empty() && deadlines.front().first <= now) {
                    const std::size_t id = deadlines.front().second;
                    deadlines.pop_front();
                    if (running_.contains(id)) {
                        formatter_.long_running(tests[id]);
                    }
                }
            }
            if (interruption_signal() != 0) {
                if (message) {
                    // Cut short by the stop (its child processes were ended), whatever its outcome
                    // says.
                    interrupted_.emplace(message->id, &tests[message->id]);
                    forget_running(message->id);
                }
                return true;
            }
            if (message->ending) {
                finish_ended_run(std::move(*message), tests);
                ended_by_test_ = true;
                return true;
            }
            --outstanding;
            CompletedTest completed = std::move(message->test);
            forget_running(message->id);
            const bool failure = completed.outcome.is_failure();
            finish(std::move(completed));
            if (failure && options_.fail_fast) {
                return true;
            }
        }
        return false;
    }

    // A test (or a thread of none) is ending the process: it fails, and every test that started
    // and has no result is listed as not finished, with what it wrote so far, so that no report
    // of the run reads as a success.
    void finish_ended_run(Message ending, const std::vector<TestEntry>& tests) {
        // Results that are already on their way are whole: they are reported as they are.
        while (std::optional<Message> arrived = shared_->queue.pop(Clock::now(), false)) {
            if (!arrived->ending) {
                CompletedTest completed = std::move(arrived->test);
                forget_running(arrived->id);
                finish(std::move(completed));
            }
        }
        const TestEntry* const ended = ending.test.entry;
        if (ended == nullptr) {
            ending.test.entry = &thread_of_no_test();
            ++tally_.total;  // one more case in the documents that count them
            formatter_.test_started(*ending.test.entry);
        }
        finish(std::move(ending.test));
        std::map<std::size_t, const TestEntry*> unfinished;
        for (const auto& [id, running] : running_) {
            if (running.entry != ended) {
                unfinished.emplace(id, &tests[id]);
            }
        }
        tally_.unfinished_reason = fmt::format("the process ended by {}", ending.how);
        for (const auto& [id, entry] : unfinished) {
            TallyEntry test{entry, {}};
            for (RunningOutput& output : ending.unfinished) {
                if (output.entry == entry) {
                    test.captured = std::move(output.captured);
                }
            }
            tally_.unfinished.push_back(std::move(test));
        }
    }

    void start(std::size_t id, const TestEntry& entry) {
        if (!options_.run_tests || entry.ignore) {
            CompletedTest ignored;
            ignored.entry = &entry;
            ignored.outcome.kind = TestOutcome::Kind::ignored;
            shared_->queue.push({id, std::move(ignored)});
            return;
        }
        // The driver joins the worker before reporting, so what its thread-exit actions print
        // still comes before the report line.
        auto body = [shared = shared_, id] {
            const TestEntry& test = shared->tests[id];
            shared->queue.push({id, run_on_this_thread(test, shared->options, test.name)});
        };
        try {
            RunningTest running{
                &entry, settings_.start_worker(std::string(entry.name), stack_size(), body)};
            running_.emplace(id, std::move(running));
        } catch (const std::system_error& error) {
            if (error.code() != std::errc::resource_unavailable_try_again) {
                throw FatalError("failed to spawn thread to run test: " +
                                 describe_system_error(error.code()));
            }
            // No thread to spare for now: run it here, to completion, before going on.
            shared_->queue.push({id, run_on_this_thread(entry, options_, "main")});
        }
    }

    CompletedTest run_benchmark(const TestEntry& entry) {
        CompletedTest completed;
        completed.entry = &entry;
        if (entry.ignore) {
            completed.outcome.kind = TestOutcome::Kind::ignored;
            return completed;
        }
        try {
            completed.outcome = {TestOutcome::Kind::bench, {}, measure_benchmark(entry)};
        } catch (...) {
            // A benchmark that fails is reported as a failed test would be.
            completed = execute_test(entry, options_, "main");
        }
        return completed;
    }

    std::size_t stack_size() {
        if (!stack_size_) {
            stack_size_ = parse_stack_size(
                settings_.stack_size_setting ? settings_.stack_size_setting() : std::nullopt);
        }
        return *stack_size_;
    }

    void finish(CompletedTest completed) {
        if (log_ != nullptr) {
            log_->test_finished(completed);
        }
        formatter_.test_finished(completed, tally_);
        tally_.record(completed);
    }

    std::shared_ptr<SharedRun> shared_;
    const RunOptions& options_;
    Formatter& formatter_;
    RunLog* log_;
    const DriverSettings& settings_;
    RunTally tally_;
    std::unordered_map<std::size_t, RunningTest> running_;
    // Tests running when a stop request came, by start order.
    std::map<std::size_t, const TestEntry*> interrupted_;
    std::optional<std::size_t> stack_size_;
    bool ended_by_test_ = false;
};

}  // namespace

RunResult run_tests(Registry registry, const RunOptions& options, Formatter& formatter, RunLog* log,
                    const DriverSettings& settings) {
    Driver driver(options, formatter, log, settings);
    return driver.run(registry);
}

}  // namespace runner
