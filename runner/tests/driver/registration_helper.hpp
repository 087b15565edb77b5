// A check outside the test's own file: its failure is reported here, not in the test's file.
#pragma once

#include "runner/assert.hpp"

namespace runner {

inline void check_positive(int value) {
    assert_gt(value, 0);  // registration_test.cpp expects this at line 9
}

}  // namespace runner
