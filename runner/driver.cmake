# runner_driver: output capture, test execution, the run loop and the entry point.
add_library(runner_driver STATIC
    src/capture.cpp
    src/driver.cpp
    src/entry_point.cpp
    src/failure_report.cpp
    src/test_execution.cpp)
target_link_libraries(runner_driver PUBLIC runner_core runner_cli runner_report runner_term platform
                      Threads::Threads)

add_executable(runner_driver_tests tests/driver_test.cpp tests/capture_test.cpp)
target_link_libraries(runner_driver_tests PRIVATE runner_driver GTest::gtest_main)
gtest_discover_tests(runner_driver_tests)
