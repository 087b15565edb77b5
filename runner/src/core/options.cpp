// The names of the runner's environment variables and the time limits that apply to each kind.
#include <string>

#include "core/options.hpp"

#include "runner/text.hpp"

namespace runner {

std::optional<std::string> read_text(const EnvLookup& env, std::string_view name) {
    std::optional<std::string> value = env(name);
    if (value && !is_valid_utf8(*value)) {
        return std::nullopt;
    }
    return value;
}

EnvNames::EnvNames(std::string_view prefix)
    : unstable(std::string(prefix) + "UNSTABLE"),
      nocapture(std::string(prefix) + "NOCAPTURE"),
      shuffle(std::string(prefix) + "SHUFFLE"),
      shuffle_seed(std::string(prefix) + "SHUFFLE_SEED"),
      test_threads(std::string(prefix) + "TEST_THREADS"),
      time_unit(std::string(prefix) + "TIME_UNIT"),
      time_integration(std::string(prefix) + "TIME_INTEGRATION"),
      time_doc(std::string(prefix) + "TIME_DOC"),
      min_stack(std::string(prefix) + "MIN_STACK"),
      backtrace(std::string(prefix) + "BACKTRACE"),
      fail_if_no_tests(std::string(prefix) + "FAIL_IF_NO_TESTS"),
      output_limit(std::string(prefix) + "OUTPUT_LIMIT") {}

TimeThreshold TimeLimits::for_kind(TestKind kind) const {
    switch (kind) {
        case TestKind::unit:
            return unit;
        case TestKind::integration:
            return integration;
        case TestKind::doc_example:
            return doc_example;
        case TestKind::unspecified:
            break;
    }
    // Tests of no known kind get limits generous enough never to trouble a sane test.
    return TimeThreshold{std::chrono::seconds(60), std::chrono::seconds(120)};
}

}  // namespace runner
