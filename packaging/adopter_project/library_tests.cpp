// A test declared in a static library that nothing else of the program refers to.
#include "runner/assert.hpp"
#include "runner/declare.hpp"

namespace {

RUNNER_TEST(registered_from_a_static_library) {
    runner::assert_eq(1 + 1, 2);
}

}  // namespace
