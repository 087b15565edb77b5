# runner_cli: command line and help, selection, seeded shuffle and listing.
# The run log lives here because listing writes to it and the driver builds on this library.
set(_cli_dir ${CMAKE_CURRENT_LIST_DIR})
add_library(runner_cli STATIC
    ${_cli_dir}/src/command_line.cpp
    ${_cli_dir}/src/env_names.cpp
    ${_cli_dir}/src/help.cpp
    ${_cli_dir}/src/listing.cpp
    ${_cli_dir}/src/number.cpp
    ${_cli_dir}/src/option_table.cpp
    ${_cli_dir}/src/run_log.cpp
    ${_cli_dir}/src/selection.cpp
    ${_cli_dir}/src/shuffle.cpp
    ${_cli_dir}/src/siphash.cpp)
target_link_libraries(runner_cli PUBLIC runner_core)

add_executable(runner_cli_tests
    ${_cli_dir}/tests/command_line_test.cpp
    ${_cli_dir}/tests/help_test.cpp
    ${_cli_dir}/tests/listing_test.cpp
    ${_cli_dir}/tests/selection_test.cpp
    ${_cli_dir}/tests/shuffle_test.cpp)
target_link_libraries(runner_cli_tests PRIVATE runner_cli GTest::gtest_main)
# The approved help text lives in the source tree so that changing it shows up in review.
target_compile_definitions(runner_cli_tests PRIVATE
    RUNNER_EXPECTED_HELP="${_cli_dir}/tests/expected_help.txt")
gtest_discover_tests(runner_cli_tests TEST_PREFIX "runner_cli." DISCOVERY_TIMEOUT 30)
