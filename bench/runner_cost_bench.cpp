// The runner's cost per test: thousands of trivial tests through run_tests, beside a bare loop
// that only starts, names and joins one thread per test, measured in the same process.
// `runner_cost_bench run <tests> <mode> <threads>` instead runs one case once in a fresh process,
// for the caller to time the whole process and read its peak memory; modes are bare1 and bare2
// (the bare loop, one or two in flight), null (no-op report) and pretty (pretty report to
// /dev/null).
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "driver/capture.hpp"
#include "driver/driver.hpp"
#include "platform/thread.hpp"
#include "report/formatter_factory.hpp"
#include "report/report.hpp"
#include "term/plain_sink.hpp"

namespace {

constexpr std::size_t kStackSize = 2 * 1024 * 1024;

// Swallows every report: isolates the driver from the formats.
class NullFormatter : public runner::Formatter {
  public:
    void listing_started() override {}
    void test_listed(const runner::TestEntry&, std::string_view) override {}
    void listing_finished(std::size_t, std::size_t, std::size_t) override {}
    void start_of_run(std::size_t, std::optional<std::uint64_t>) override {}
    void test_started(const runner::TestEntry&) override {}
    void long_running(const runner::TestEntry&) override {}
    void test_finished(const runner::CompletedTest&, const runner::RunTally&) override {}
    bool end_of_run(const runner::RunTally& tally) override { return tally.failed == 0; }
};

// Names live as long as the registry that points at them.
struct TrivialRegistry {
    explicit TrivialRegistry(std::size_t count) {
        names.reserve(count);
        entries.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            names.push_back("trivial_test_" + std::to_string(i));
        }
        for (const std::string& name : names) {
            runner::TestEntry entry;
            entry.name = name;
            entry.kind = runner::TestKind::unit;
            entry.body = [] { return 0; };
            entries.push_back(std::move(entry));
        }
    }
    std::vector<std::string> names;
    std::vector<runner::TestEntry> entries;
};

enum class Mode { bare_serial, bare_two, runner_null, runner_pretty };

Mode parse_mode(std::string_view text) {
    if (text == "bare1")
        return Mode::bare_serial;
    if (text == "bare2")
        return Mode::bare_two;
    if (text == "null")
        return Mode::runner_null;
    if (text == "pretty")
        return Mode::runner_pretty;
    throw std::invalid_argument("unknown mode: " + std::string(text));
}

// One named thread per test, at most `in_flight` alive, oldest joined first: what any runner
// that gives each test its own named thread must pay.
void bare_loop(const TrivialRegistry& registry, std::size_t in_flight) {
    std::deque<platform::NamedThread> running;
    for (const std::string& name : registry.names) {
        if (running.size() == in_flight) {
            running.front().join();
            running.pop_front();
        }
        running.push_back(platform::NamedThread::start(name, kStackSize, [] {}));
    }
    for (platform::NamedThread& thread : running) {
        thread.join();
    }
}

// The bare loop plus the runner's hand-off: each worker posts to a queue before it ends, and the
// loop waits for the post and then for the thread. Shows what two wake-ups per test cost.
void bare_loop_with_handoff(const TrivialRegistry& registry) {
    std::mutex mutex;
    std::condition_variable posted;
    std::size_t posts = 0;
    for (const std::string& name : registry.names) {
        platform::NamedThread thread = platform::NamedThread::start(name, kStackSize, [&] {
            {
                const std::lock_guard lock(mutex);
                ++posts;
            }
            posted.notify_one();
        });
        {
            std::unique_lock lock(mutex);
            posted.wait(lock, [&] { return posts > 0; });
            --posts;
        }
        thread.join();
    }
}

class DevNull {
  public:
    DevNull() : file_(std::fopen("/dev/null", "wb")) {
        if (file_ == nullptr) {
            throw std::runtime_error("cannot open /dev/null");
        }
    }
    ~DevNull() { std::fclose(file_); }
    DevNull(const DevNull&) = delete;
    DevNull& operator=(const DevNull&) = delete;
    std::FILE* get() const { return file_; }

  private:
    std::FILE* file_;
};

bool run_through_runner(const TrivialRegistry& registry, std::size_t threads, bool pretty) {
    runner::RunOptions options;
    options.threads = threads;
    runner::DriverSettings settings;
    settings.threads = threads;
    if (!pretty) {
        NullFormatter formatter;
        return runner::run_tests(registry.entries, options, formatter, nullptr, settings).success;
    }
    const DevNull dev_null;
    runner::PlainSink sink(dev_null.get());
    runner::FormatterSettings format;
    format.several_workers = threads > 1;
    // As golden_live writes to anything that is not a terminal.
    format.flush_each_piece = false;
    const std::unique_ptr<runner::Formatter> formatter = runner::make_formatter(sink, format);
    return runner::run_tests(registry.entries, options, *formatter, nullptr, settings).success;
}

void run_case(const TrivialRegistry& registry, Mode mode, std::size_t threads) {
    switch (mode) {
        case Mode::bare_serial:
            bare_loop(registry, 1);
            return;
        case Mode::bare_two:
            bare_loop(registry, 2);
            return;
        case Mode::runner_null:
        case Mode::runner_pretty:
            if (!run_through_runner(registry, threads, mode == Mode::runner_pretty)) {
                throw std::runtime_error("a trivial test failed");
            }
            return;
    }
}

const TrivialRegistry& shared_registry(std::size_t count) {
    static const TrivialRegistry registry(count);
    return registry;
}

// range(0): tests per iteration; range(1): threads (runner) or threads in flight (bare).
void BM_bare_threads(benchmark::State& state) {
    const auto& registry = shared_registry(static_cast<std::size_t>(state.range(0)));
    const auto in_flight = static_cast<std::size_t>(state.range(1));
    for (auto _ : state) {
        run_case(registry, in_flight == 1 ? Mode::bare_serial : Mode::bare_two, 1);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_bare_threads_handoff(benchmark::State& state) {
    const auto& registry = shared_registry(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        bare_loop_with_handoff(registry);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_runner_null_formatter(benchmark::State& state) {
    const auto& registry = shared_registry(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        run_case(registry, Mode::runner_null, static_cast<std::size_t>(state.range(1)));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_runner_pretty_dev_null(benchmark::State& state) {
    const auto& registry = shared_registry(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        run_case(registry, Mode::runner_pretty, static_cast<std::size_t>(state.range(1)));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

constexpr std::int64_t kTests = 10'000;

// Wall time, and the CPU time of the whole process (workers included), which the load of a
// shared machine disturbs less.
BENCHMARK(BM_bare_threads)
    ->Args({kTests, 1})
    ->Args({kTests, 2})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_bare_threads_handoff)
    ->Args({kTests, 1})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_runner_null_formatter)
    ->Args({kTests, 1})
    ->Args({kTests, 2})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_runner_pretty_dev_null)
    ->Args({kTests, 1})
    ->Args({kTests, 2})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    runner::install_stream_capture();
    if (argc == 5 && std::string_view(argv[1]) == "run") {
        // One case, once, in a fresh process: the caller times it and reads the peak memory.
        const TrivialRegistry registry(std::strtoull(argv[2], nullptr, 10));
        run_case(registry, parse_mode(argv[3]), std::strtoull(argv[4], nullptr, 10));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
