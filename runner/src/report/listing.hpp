// The --list mode: hands the selection to the formatter and the run log instead of running it.
#pragma once

#include <vector>

#include "report/report.hpp"
#include "report/run_log.hpp"
#include "runner/test_entry.hpp"

namespace runner {

// `selection` in registry order; `log` may be null. I/O failures propagate as std::system_error.
void list_tests(const std::vector<TestEntry>& selection, Formatter& formatter, RunLog* log);

}  // namespace runner
