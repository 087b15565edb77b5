# runner_discover_tests: every test of a runner-based program as a CTest test of its own.
#
#   runner_discover_tests(<target>
#       [TEST_PREFIX <prefix>]          put before each test's name in CTest
#       [EXTRA_ARGS <arg>...]           given to the program before `--exact -- <name>`
#       [WORKING_DIRECTORY <dir>]       where each test runs
#       [PROPERTIES <name> <value>...]  set on each test
#       [DISCOVERY_TIMEOUT <seconds>])  for listing the tests (default 30)
#
# After each build of <target> its `--list --format terse` output (and `--list --ignored` for the
# ignored entries) is turned into a CTest file that CTest includes: one test per listed test,
# running `<program> [EXTRA_ARGS] --exact -- <name>`; a test that skips itself (runner::skip) is
# shown skipped, ignored tests are registered disabled and benchmarks are left out. A program that cannot list its tests fails the build.

# A CMake bracket argument holding `value` exactly.
function(_runner_bracket out value)
    set(equals "=")
    while(value MATCHES "]${equals}]")
        string(APPEND equals "=")
    endwhile()
    set(${out} "[${equals}[${value}]${equals}]" PARENT_SCOPE)
endfunction()

function(runner_discover_tests target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "TEST_PREFIX;WORKING_DIRECTORY;DISCOVERY_TIMEOUT"
                          "EXTRA_ARGS;PROPERTIES")
    if(arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "runner_discover_tests: unknown arguments ${arg_UNPARSED_ARGUMENTS}")
    endif()
    if(NOT TARGET ${target})
        message(FATAL_ERROR "runner_discover_tests: ${target} is not a target")
    endif()
    if(NOT arg_WORKING_DIRECTORY)
        set(arg_WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
    endif()
    if(NOT arg_DISCOVERY_TIMEOUT)
        set(arg_DISCOVERY_TIMEOUT 30)
    endif()

    # One pair of files per call, so that a target may be discovered more than once.
    get_property(count DIRECTORY PROPERTY RUNNER_DISCOVERED_COUNT)
    if(NOT count)
        set(count 0)
    endif()
    math(EXPR count "${count} + 1")
    set_property(DIRECTORY PROPERTY RUNNER_DISCOVERED_COUNT ${count})
    set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}[${count}]")
    set(include_file "${base}_include.cmake")
    set(tests_file "${base}_tests.cmake")
    set(settings_file "${base}_settings.cmake")

    # A cross-built program is listed and run through its emulator (for example wine).
    set(arg_EMULATOR "")
    if(CMAKE_CROSSCOMPILING)
        get_property(arg_EMULATOR TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR)
    endif()

    # The settings travel in a file: bracket arguments keep any value whole, semicolons included.
    set(settings "")
    foreach(name IN ITEMS TEST_PREFIX EXTRA_ARGS WORKING_DIRECTORY PROPERTIES DISCOVERY_TIMEOUT
                          EMULATOR)
        _runner_bracket(value "${arg_${name}}")
        string(APPEND settings "set(${name} ${value})\n")
    endforeach()
    _runner_bracket(value "${tests_file}")
    string(APPEND settings "set(TESTS_FILE ${value})\n")
    file(WRITE "${settings_file}" "${settings}")

    add_custom_command(TARGET ${target} POST_BUILD
        BYPRODUCTS "${tests_file}"
        COMMAND "${CMAKE_COMMAND}" "-DPROGRAM=$<TARGET_FILE:${target}>"
                "-DSETTINGS_FILE=${settings_file}" -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/RunnerDiscoverTestsScript.cmake"
        VERBATIM)

    # Until the first build CTest shows one placeholder test that says what is missing.
    file(WRITE "${include_file}"
        "if(EXISTS \"${tests_file}\")\n"
        "  include(\"${tests_file}\")\n"
        "else()\n"
        "  add_test([=[${target}_NOT_BUILT]=] [=[${target}_NOT_BUILT]=])\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
