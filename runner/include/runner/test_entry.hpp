// A test program's registry: the fixed table of entries the runner selects, runs and lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace runner {

enum class TestKind { unit, integration, doc_example, unspecified };

// Whether the entry passes only when its body fails.
struct ExpectedFailure {
    enum class Mode { none, expected, expected_with_message };
    Mode mode = Mode::none;
    std::string_view message;  // the text the failure must contain, for expected_with_message
};

// Handed to a benchmark body; it times `iterate` over repeated calls.
class Bencher {
  public:
    virtual ~Bencher() = default;
    virtual void iterate(const std::function<void()>& step) = 0;
};

// A test body returns its termination code: 0 passes, anything else fails.
using TestBody = std::function<int()>;
using BenchBody = std::function<void(Bencher&)>;

// The runner copies neither an entry nor anything it views (the texts, the expected failure's
// message, the bodies): the registry and all it views must outlive runner::main, and every thread
// that runner::start_thread started for one of its tests. String literals and the declarations
// of RUNNER_TEST do.
struct TestEntry {
    std::string_view name;                           // unique; the registry is sorted by it
    bool ignore = false;                             // left out of normal runs
    std::optional<std::string_view> ignore_message;  // why, when ignored
    std::string_view source_path;                    // relative to the project root, as recorded
    std::uint32_t start_line = 0;                    // 1-based span of the name in its declaration
    std::uint32_t start_col = 0;
    std::uint32_t end_line = 0;
    std::uint32_t end_col = 0;  // one past the last character of the name
    ExpectedFailure expected_failure;
    bool compile_fail = false;  // documentation examples only
    bool no_run = false;        // documentation examples only
    TestKind kind = TestKind::unspecified;
    TestBody body;    // set for tests
    BenchBody bench;  // set for benchmarks instead of `body`
    // The declaring file as the compiler names it, when known: a failure raised in another file
    // (a helper's header) is reported at that file, relative to the project root.
    std::string_view declared_file;

    bool is_benchmark() const { return static_cast<bool>(bench); }
};

using Registry = std::span<const TestEntry>;

// Wraps a body that returns nothing: such a body always terminates with code 0.
template <class F>
TestBody returning_unit(F f) {
    return [f = std::move(f)]() -> int {
        f();
        return 0;
    };
}

}  // namespace runner
