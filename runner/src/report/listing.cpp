// Lists each selected entry with its kind word and counts what was listed.
#include "report/listing.hpp"

#include <cstddef>
#include <string_view>

namespace runner {

// Walks the selection once, running nothing, and reports each entry to the log first, when there
// is one, and then to the formatter. An entry counts as either a test or a benchmark, while the
// ignored count overlaps both: two tests and one benchmark, one of them ignored, give 2, 1 and 1.
// An exception on the way ends the listing without its closing counts.
void list_tests(const std::vector<TestEntry>& selection, Formatter& formatter, RunLog* log) {
    formatter.listing_started();
    std::size_t tests = 0;
    std::size_t benchmarks = 0;
    std::size_t ignored = 0;
    for (const TestEntry& entry : selection) {
        const std::string_view kind_word = entry.is_benchmark() ? "benchmark" : "test";
        if (log != nullptr) {
            log->test_listed(entry, kind_word);
        }
        formatter.test_listed(entry, kind_word);
        if (entry.is_benchmark()) {
            ++benchmarks;
        } else {
            ++tests;
        }
        if (entry.ignore) {
            ++ignored;
        }
    }
    formatter.listing_finished(tests, benchmarks, ignored);
}

}  // namespace runner
