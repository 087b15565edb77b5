// The iteration count doubles until one round fills a millisecond; every sample then runs that
// many iterations, so the clock's resolution is small beside what it measures.
#include "driver/benchmark_timing.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace runner {
namespace {

class MeasuringBencher : public Bencher {
  public:
    void iterate(const std::function<void()>& step) override {
        using Clock = std::chrono::steady_clock;
        // A step that alone takes a millisecond or more keeps this count of 1, so it is called 51
        // times: once here, then once per sample.
        std::uint64_t iterations = 1;
        for (;;) {
            const auto start = Clock::now();
            for (std::uint64_t i = 0; i < iterations; ++i) {
                step();
            }
            // For a 300 ns step, 2048 iterations take about 0.6 ms and 4096 about 1.2 ms, so the
            // count settles at 4096. The cap bounds the doubling.
            if (Clock::now() - start >= std::chrono::milliseconds(1) || iterations >= (1U << 30)) {
                break;
            }
            iterations *= 2;
        }
        for (int s = 0; s < 50; ++s) {
            const auto start = Clock::now();
            for (std::uint64_t i = 0; i < iterations; ++i) {
                step();
            }
            const auto ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
            // A further call to iterate adds its 50 samples to the same pool.
            samples_.push_back(ns / static_cast<double>(iterations));
        }
    }
    BenchSamples summary() {
        BenchSamples result;
        // Empty when the benchmark never called iterate; front() and back() need at least one
        // sample.
        if (samples_.empty()) {
            return result;
        }
        std::sort(samples_.begin(), samples_.end());
        result.min = samples_.front();
        result.max = samples_.back();
        // With 50 samples this is index 25, the upper of the two middle values, not their mean.
        result.median = samples_[samples_.size() / 2];
        for (const double s : samples_) {
            result.sum += s;
        }
        return result;
    }

  private:
    std::vector<double> samples_;
};

}  // namespace

BenchSamples measure_benchmark(const TestEntry& entry) {
    MeasuringBencher bencher;
    // An exception from the step leaves through here, dropping the samples; the driver then runs
    // the entry through execute_test instead.
    entry.bench(bencher);
    return bencher.summary();
}

}  // namespace runner
