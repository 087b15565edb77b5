// A helper whose check fails at this file's line, not at the calling test's.
#pragma once

#include "runner/assert.hpp"

namespace adopter {

inline void check_even(int value) {
    runner::assert_eq_msg(value % 2, 0, "an even number");
}

}  // namespace adopter
