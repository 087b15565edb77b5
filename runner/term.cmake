# runner_term: the compiled terminfo reader, capability expansion and the output sinks.
set(_term_dir ${CMAKE_CURRENT_LIST_DIR})
add_library(runner_term STATIC
    ${_term_dir}/src/terminfo.cpp
    ${_term_dir}/src/terminfo_params.cpp
    ${_term_dir}/src/terminal_sink.cpp
    ${_term_dir}/src/plain_sink.cpp
    ${_term_dir}/src/windows_console_sink.cpp
    ${_term_dir}/src/output_sink_choice.cpp)
target_link_libraries(runner_term PUBLIC runner_core platform)

add_executable(runner_term_tests
    ${_term_dir}/tests/terminfo_test.cpp
    ${_term_dir}/tests/terminfo_params_test.cpp
    ${_term_dir}/tests/output_sink_test.cpp)
target_link_libraries(runner_term_tests PRIVATE runner_term GTest::gtest_main)
gtest_discover_tests(runner_term_tests TEST_PREFIX "runner_term.")
