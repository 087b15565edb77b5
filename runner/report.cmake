# runner_report: the run tally, the printed durations and the four report formats (pretty, terse,
# JSON event stream, JUnit XML), all writing through an OutputSink.
add_library(runner_report STATIC
    src/tally.cpp
    src/console_pieces.cpp
    src/pretty_formatter.cpp
    src/terse_formatter.cpp
    src/json_text.cpp
    src/json_formatter.cpp
    src/xml_text.cpp
    src/junit_formatter.cpp
    src/formatter_factory.cpp)
# runner_cli provides the time thresholds per test kind that colour the pretty time suffix.
target_link_libraries(runner_report PUBLIC runner_core runner_cli fmt::fmt)

add_executable(runner_report_tests
    tests/report_test_support.cpp
    tests/report_tally_test.cpp
    tests/report_text_test.cpp
    tests/report_console_test.cpp
    tests/report_json_test.cpp
    tests/report_junit_test.cpp
    tests/report_io_error_test.cpp)
target_link_libraries(runner_report_tests PRIVATE
    runner_report nlohmann_json::nlohmann_json GTest::gtest_main)
# The approved output files live in the source tree so that updating them shows up in review.
target_compile_definitions(runner_report_tests PRIVATE
    RUNNER_APPROVED_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/approved"
    RUNNER_JUNIT_XSD="${CMAKE_CURRENT_SOURCE_DIR}/tests/junit-10.xsd")
gtest_discover_tests(runner_report_tests TEST_PREFIX "runner_report." DISCOVERY_TIMEOUT 30)
