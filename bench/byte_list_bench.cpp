// The byte-list rendering of failure messages over a 64 MiB output, beside a plain copy of the
// same bytes: the floor any rendering that reads every byte and writes a new text must pay.
// Contents: a listing's text (three-digit bytes), uniformly random bytes, and every byte 255
// (the widest text, five bytes per input byte). The rendering that wrote one std::to_string per
// byte is kept as `per_byte_strings`, for the history of the figures.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "runner/assert.hpp"

namespace {

constexpr std::size_t kSize = std::size_t{64} << 20;

enum Content : std::int64_t { listing_text, random_bytes, widest };

// The whole list, as with GOLDEN_OUTPUT_LIMIT=0: what a report pays without the bound.
const bool kUnbounded = [] {
    runner::set_output_limit(0);
    return true;
}();

const std::string& input(std::int64_t content) {
    static const std::string text = [] {
        std::string line = "agent-0042  live  3 hours ago  /srv/repositories/example\n";
        std::string out;
        out.reserve(kSize);
        while (out.size() + line.size() <= kSize) {
            out += line;
        }
        out.append(kSize - out.size(), 'x');
        return out;
    }();
    static const std::string random = [] {
        std::mt19937_64 engine(64);
        std::string out(kSize, '\0');
        for (std::size_t i = 0; i < kSize; i += 8) {
            const std::uint64_t word = engine();
            std::memcpy(out.data() + i, &word, 8);
        }
        return out;
    }();
    static const std::string wide(kSize, '\xff');
    switch (content) {
        case listing_text:
            return text;
        case random_bytes:
            return random;
        default:
            return wide;
    }
}

const char* content_name(std::int64_t content) {
    switch (content) {
        case listing_text:
            return "listing text";
        case random_bytes:
            return "random bytes";
        default:
            return "every byte 255";
    }
}

// The rendering before it was written from a table.
std::string per_byte_strings(std::string_view bytes) {
    std::string out = "[";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        out += std::to_string(static_cast<unsigned char>(bytes[i]));
    }
    out += ']';
    return out;
}

void BM_render(benchmark::State& state) {
    const std::string& bytes = input(state.range(0));
    state.SetLabel(content_name(state.range(0)));
    std::size_t rendered = 0;
    for (auto _ : state) {
        const std::string text = runner::debug_string(runner::ByteView{bytes});
        rendered = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
    state.counters["text_MiB"] = static_cast<double>(rendered) / (1 << 20);
}

void BM_render_per_byte_strings(benchmark::State& state) {
    const std::string& bytes = input(state.range(0));
    state.SetLabel(content_name(state.range(0)));
    for (auto _ : state) {
        const std::string text = per_byte_strings(bytes);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

// The floor: the same bytes copied into a new string, allocated and faulted in as the rendering's
// text is.
void BM_copy_new(benchmark::State& state) {
    const std::string& bytes = input(listing_text);
    for (auto _ : state) {
        const std::string copy(bytes);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

// The least any rendering pays: a new string of the rendered text's length, zero-filled.
void BM_fill_text_size(benchmark::State& state) {
    const std::size_t size = runner::debug_string(runner::ByteView{input(state.range(0))}).size();
    state.SetLabel(content_name(state.range(0)));
    for (auto _ : state) {
        const std::string text(size, '\0');
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kSize));
}

// The bare memcpy into a buffer already faulted in.
void BM_copy_warm(benchmark::State& state) {
    const std::string& bytes = input(listing_text);
    const std::unique_ptr<char[]> target(new char[bytes.size()]);
    std::memset(target.get(), 0, bytes.size());
    for (auto _ : state) {
        std::memcpy(target.get(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(target.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

BENCHMARK(BM_copy_warm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_copy_new)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_fill_text_size)->Arg(listing_text)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_render)
    ->Arg(listing_text)
    ->Arg(random_bytes)
    ->Arg(widest)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Seconds per round: one round is enough to show the old cost.
BENCHMARK(BM_render_per_byte_strings)
    ->Arg(listing_text)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
