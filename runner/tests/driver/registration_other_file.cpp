// Tests declared in a second file register themselves beside those of registration_test.cpp;
// one of them shares its name with a test there.
#include "registration_helper.hpp"
#include "runner/declare.hpp"

namespace {

RUNNER_TEST(registered_alpha) {}

RUNNER_TEST(registered_twice) {}

}  // namespace
