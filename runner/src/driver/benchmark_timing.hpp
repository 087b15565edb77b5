// Benchmark timing: a benchmark's step called over and over, timed into per-iteration samples.
#pragma once

#include "report/report.hpp"
#include "runner/test_entry.hpp"

namespace runner {

// Runs the benchmark under a timing bencher: 50 samples of the time per iteration, summarised.
BenchSamples measure_benchmark(const TestEntry& entry);

}  // namespace runner
