# Installs the build into a fresh prefix, then configures, builds and tests the example project
# against it exactly as docs/runner.md shows, and runs the installed golden_live.
# Needs BUILD_DIR, EXAMPLE_DIR, PAGE (docs/runner.md), WORK_DIR, GENERATOR, CXX_COMPILER, BUILD_TYPE, EXTRA_FLAGS.
cmake_minimum_required(VERSION 3.25)

# The page shows the example's files whole, so what it shows is what this test builds.
file(READ "${PAGE}" page)
foreach(name IN ITEMS greeting_tests.cpp measure_tests.cpp CMakeLists.txt)
    file(READ "${EXAMPLE_DIR}/${name}" content)
    string(FIND "${page}" "\n${content}```" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${PAGE} does not show ${EXAMPLE_DIR}/${name} as it is")
    endif()
endforeach()

include("${CMAKE_CURRENT_LIST_DIR}/consumer_project.cmake")

file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
build_against_install("example" "${prefix}" "${EXAMPLE_DIR}" "${WORK_DIR}/build")
run("testing the example" "${CMAKE_CTEST_COMMAND}" --test-dir "${WORK_DIR}/build"
    --output-on-failure)
# Five pass and the one that skips itself is shown skipped, not passed.
if(NOT output MATCHES "100% tests passed, 0 tests failed out of 6" OR
   NOT output MATCHES "greeting.greets_the_world_over_the_network \\(Skipped\\)")
    message(FATAL_ERROR "the example's six tests did not all run as they should:\n${output}")
endif()

# Installed, golden_live finds the golden files and the tool beside itself, wherever the
# installation is moved, and not those of this build: without its own quorl it fails.
set(moved "${WORK_DIR}/moved")
file(RENAME "${prefix}" "${moved}")
run("running the installed golden_live" "${CMAKE_COMMAND}" -E env --unset=QUORL_BINARY
    "${moved}/bin/golden_live" --test-threads 2)
if(NOT output MATCHES "test result: ok\\. [0-9]+ passed; 0 failed")
    message(FATAL_ERROR "the installed golden_live did not pass all its tests:\n${output}")
endif()
# The golden files it reads are the installation's: one changed there fails its test, while the
# source tree still holds the original.
file(WRITE "${moved}/share/golden_live/golden/live/list_empty.exitcode" "7\n")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=QUORL_BINARY
    "${moved}/bin/golden_live" --exact golden_list_empty
    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 101 OR NOT output MATCHES "exit code mismatch for list_empty")
    message(FATAL_ERROR
        "golden_live read golden files other than the installed ones (${status}):\n${output}")
endif()
file(REMOVE "${moved}/lib/golden-live/quorl")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=QUORL_BINARY
    "${moved}/bin/golden_live" --exact golden_list_empty
    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 101 OR NOT output MATCHES "${moved}/bin/../lib/golden-live/quorl|No such file")
    message(FATAL_ERROR "golden_live ran a tool other than the installed one (${status}):\n${output}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
