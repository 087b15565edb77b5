# golden_discover_tests(target PREFIX name [PROPERTIES prop value...]): registers the GoogleTest
# cases of `target` with CTest as "<name>.<Suite>.<Test>", one CTest test per case.
#
# A parameterised case keeps the name its suite gives it (its value's printed form would make
# names that repeat or change between builds), and a case that calls GTEST_SKIP shows as skipped
# in CTest's summary rather than as passed. On Windows the program carries the UTF-8 manifest:
# GoogleTest starts death tests and opens files through the ANSI code page, which would fail in
# a checkout whose path holds characters that code page lacks.
include(${CMAKE_CURRENT_LIST_DIR}/../runner/cmake/RunnerUtf8Manifest.cmake)

function(golden_discover_tests target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "PREFIX" "PROPERTIES")
    if(NOT arg_PREFIX)
        message(FATAL_ERROR "golden_discover_tests(${target}): PREFIX is required")
    endif()
    runner_utf8_manifest(${target})
    gtest_discover_tests(${target}
        TEST_PREFIX "${arg_PREFIX}."
        DISCOVERY_TIMEOUT 30
        NO_PRETTY_VALUES
        PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]" ${arg_PROPERTIES})
endfunction()
