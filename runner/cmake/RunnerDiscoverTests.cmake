# runner_discover_tests: every test of a runner-based program as a CTest test of its own.
#
#   runner_discover_tests(<target>
#       [TEST_PREFIX <prefix>]          put before each test's name in CTest
#       [EXTRA_ARGS <arg>...]           given to the program before `--exact -- <name>`
#       [WORKING_DIRECTORY <dir>]       where each test runs
#       [PROPERTIES <name> <value>...]  set on each test
#       [DISCOVERY_TIMEOUT <seconds>]   for listing the tests (default 30)
#       [DISCOVERY_MODE POST_BUILD|PRE_TEST])  when to list them (default POST_BUILD)
#
# The program's `--list --format terse` output (and `--list --ignored` for the ignored entries) is
# turned into a CTest file that CTest includes: one test per listed test, whatever characters its
# name holds, running `<program> [EXTRA_ARGS] --exact -- <name>`; a test that skips itself
# (runner::skip) is shown skipped, ignored tests are registered disabled and benchmarks are left
# out; each test carries where it is declared (DEF_SOURCE_LINE) for IDEs. POST_BUILD lists the tests in a build step of its own after the program is linked, and
# again when the arguments of this function change; a listing that fails fails that step and
# says why, and the program stays built. PRE_TEST lists them when CTest reads its tests and the
# program (or the arguments) changed since the last listing, so that a cross-built program is
# listed only where its tests run; a listing that fails there shows as one failing test.

# A CMake bracket argument holding `value` exactly.
function(_runner_bracket out value)
    set(equals "=")
    while(value MATCHES "]${equals}]")
        string(APPEND equals "=")
    endwhile()
    set(${out} "[${equals}[${value}]${equals}]" PARENT_SCOPE)
endfunction()

function(runner_discover_tests target)
    cmake_parse_arguments(PARSE_ARGV 1 arg ""
                          "TEST_PREFIX;WORKING_DIRECTORY;DISCOVERY_TIMEOUT;DISCOVERY_MODE"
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
    if(NOT arg_DISCOVERY_MODE)
        set(arg_DISCOVERY_MODE POST_BUILD)
    endif()
    if(NOT arg_DISCOVERY_MODE MATCHES "^(POST_BUILD|PRE_TEST)$")
        message(FATAL_ERROR "runner_discover_tests: DISCOVERY_MODE must be POST_BUILD or "
                            "PRE_TEST, not ${arg_DISCOVERY_MODE}")
    endif()

    # One set of files per call, so that a target may be discovered more than once.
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
    set(script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/RunnerDiscoverTestsScript.cmake")

    # A cross-built program is listed and run through its emulator (for example wine).
    set(arg_EMULATOR "")
    if(CMAKE_CROSSCOMPILING)
        get_property(arg_EMULATOR TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR)
    endif()

    # The settings travel in a file: bracket arguments keep any value whole, semicolons included.
    # It is rewritten only when they change, and the listing depends on it, so that changed
    # arguments take effect at the next build without relinking the program.
    set(settings "")
    get_target_property(target_source_dir ${target} SOURCE_DIR)
    set(arg_SOURCE_ROOTS "${target_source_dir}" "${PROJECT_SOURCE_DIR}" "${CMAKE_SOURCE_DIR}")
    foreach(name IN ITEMS TEST_PREFIX EXTRA_ARGS WORKING_DIRECTORY PROPERTIES DISCOVERY_TIMEOUT
                          EMULATOR SOURCE_ROOTS)
        _runner_bracket(value "${arg_${name}}")
        string(APPEND settings "set(${name} ${value})\n")
    endforeach()
    _runner_bracket(value "${tests_file}")
    string(APPEND settings "set(TESTS_FILE ${value})\n")
    set(previous "")
    if(EXISTS "${settings_file}")
        file(READ "${settings_file}" previous)
    endif()
    if(NOT previous STREQUAL settings)
        file(WRITE "${settings_file}" "${settings}")
    endif()

    if(arg_DISCOVERY_MODE STREQUAL "POST_BUILD")
        # A step of its own, not a post-build command of the program: a failing one would make
        # the build delete the program it has just linked.
        set(stamp_file "${base}_listed.stamp")
        add_custom_command(OUTPUT "${stamp_file}"
            BYPRODUCTS "${tests_file}"
            COMMAND "${CMAKE_COMMAND}" "-DPROGRAM=$<TARGET_FILE:${target}>"
                    "-DSETTINGS_FILE=${settings_file}" "-DSTAMP_FILE=${stamp_file}" -P "${script}"
            DEPENDS ${target} "${settings_file}" "${script}"
            COMMENT "Listing the tests of ${target} for CTest"
            VERBATIM)
        add_custom_target(${target}_runner_tests_${count} ALL DEPENDS "${stamp_file}")
        # Until the first build CTest shows one placeholder test that says what is missing.
        file(WRITE "${include_file}"
            "if(EXISTS \"${tests_file}\")\n"
            "  include(\"${tests_file}\")\n"
            "else()\n"
            "  add_test([=[${target}_NOT_BUILT]=] [=[${target}_NOT_BUILT]=])\n"
            "endif()\n")
    else()
        # Listed by CTest itself, whenever the program or the settings are newer than the list.
        string(CONCAT content
            "set(program [==[$<TARGET_FILE:${target}>]==])\n"
            "if(NOT EXISTS \"\${program}\")\n"
            "  add_test([=[${target}_NOT_BUILT]=] [=[${target}_NOT_BUILT]=])\n"
            "  return()\n"
            "endif()\n"
            "if(NOT EXISTS \"${tests_file}\" OR \"\${program}\" IS_NEWER_THAN \"${tests_file}\"\n"
            "   OR \"${settings_file}\" IS_NEWER_THAN \"${tests_file}\")\n"
            "  execute_process(COMMAND \"${CMAKE_COMMAND}\" \"-DPROGRAM=\${program}\"\n"
            "                  \"-DSETTINGS_FILE=${settings_file}\" -P \"${script}\"\n"
            "                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)\n"
            "  if(NOT status EQUAL 0)\n"
            "    file(REMOVE \"${tests_file}\")\n"
            "    add_test([=[${target}_DISCOVERY_FAILED]=] \"${CMAKE_COMMAND}\" -E echo\n"
            "             \"\${out}\${err}\")\n"
            "    set_tests_properties([=[${target}_DISCOVERY_FAILED]=] PROPERTIES WILL_FAIL TRUE)\n"
            "    return()\n"
            "  endif()\n"
            "endif()\n"
            "include(\"${tests_file}\")\n")
        file(GENERATE OUTPUT "${include_file}" CONTENT "${content}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
