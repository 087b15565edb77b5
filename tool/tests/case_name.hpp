// Parameterised cases are named by their row's `name`, so a failing case names its row.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace quorl::testing {

template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

}  // namespace quorl::testing
