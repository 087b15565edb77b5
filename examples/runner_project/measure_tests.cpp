// Tests in a second file of the program: declared, they take part in every run.
#include <string>
#include <vector>

#include "runner/assert.hpp"
#include "runner/declare.hpp"

namespace {

RUNNER_TEST(a_third_and_a_sixth_make_a_half) {
    runner::assert_approx(1.0 / 3 + 1.0 / 6, 0.5, 1e-12);
}

RUNNER_TEST(farewells_are_shorter_than_greetings) {
    runner::assert_lt(std::string("Bye!").size(), std::string("Hello!").size());
    runner::assert_ne(std::vector{'B', 'y', 'e'}, std::vector{'H', 'i'});
}

RUNNER_TEST(greets_the_world_over_the_network) {
    runner::skip("no network in this example");
}

}  // namespace
