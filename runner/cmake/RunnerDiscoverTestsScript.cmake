# Run after each build of a runner-based program: lists its tests and writes the CTest file that
# registers them. Needs PROGRAM and SETTINGS_FILE (written by runner_discover_tests).
cmake_minimum_required(VERSION 3.20)
include("${SETTINGS_FILE}")

# A CMake bracket argument holding `value` exactly.
function(bracket out value)
    set(equals "=")
    while(value MATCHES "]${equals}]")
        string(APPEND equals "=")
    endwhile()
    set(${out} "[${equals}[${value}]${equals}]" PARENT_SCOPE)
endfunction()

# The names of one listing, as "<name>: test" lines; benchmarks are left out.
function(list_tests out)
    execute_process(
        COMMAND ${EMULATOR} "${PROGRAM}" --list --format terse ${ARGN}
        WORKING_DIRECTORY "${WORKING_DIRECTORY}"
        TIMEOUT ${DISCOVERY_TIMEOUT}
        OUTPUT_VARIABLE listing
        ERROR_VARIABLE errors
        RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR
            "Listing the tests of ${PROGRAM} failed (${status}):\n${listing}${errors}")
    endif()
    # A semicolon in a name would split it in CMake's lists; escape it before splitting lines.
    string(REPLACE ";" "\\;" listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")
    set(names "")
    foreach(line IN LISTS lines)
        if(line STREQUAL "")
            continue()
        elseif(line MATCHES "^(.+): test$")
            list(APPEND names "${CMAKE_MATCH_1}")
        elseif(NOT line MATCHES "^(.+): benchmark$")
            message(FATAL_ERROR "Unexpected line in the test listing of ${PROGRAM}: ${line}")
        endif()
    endforeach()
    set(${out} "${names}" PARENT_SCOPE)
endfunction()

list_tests(all)
list_tests(ignored --ignored)

set(program "")
foreach(part IN LISTS EMULATOR)
    bracket(quoted "${part}")
    string(APPEND program "${quoted} ")
endforeach()
bracket(quoted "${PROGRAM}")
string(APPEND program "${quoted}")
set(arguments "")
foreach(argument IN LISTS EXTRA_ARGS)
    bracket(quoted "${argument}")
    string(APPEND arguments " ${quoted}")
endforeach()
bracket(working_directory "${WORKING_DIRECTORY}")
set(properties "")
foreach(property IN LISTS PROPERTIES)
    bracket(quoted "${property}")
    string(APPEND properties " ${quoted}")
endforeach()

# A test that ends by runner::skip leaves its one selected test ignored and the run successful.
# (Dots for the semicolons, which would split the expression into a list of them.)
bracket(skipped "test result: ok\\. 0 passed. 0 failed. 1 ignored. ")
set(content "# Written by runner_discover_tests from the listing of ${PROGRAM}.\n")
foreach(name IN LISTS all)
    bracket(test_name "${TEST_PREFIX}${name}")
    bracket(filter "${name}")
    string(APPEND content
        "add_test(${test_name} ${program}${arguments} --exact -- ${filter})\n"
        "set_tests_properties(${test_name} PROPERTIES WORKING_DIRECTORY ${working_directory}"
        " SKIP_REGULAR_EXPRESSION ${skipped}${properties})\n")
    if(name IN_LIST ignored)
        string(APPEND content "set_tests_properties(${test_name} PROPERTIES DISABLED TRUE)\n")
    endif()
endforeach()

# Written only when it changes, so that CTest and IDEs see no change after a rebuild that added
# or removed no test.
if(EXISTS "${TESTS_FILE}")
    file(READ "${TESTS_FILE}" previous)
    if(previous STREQUAL content)
        return()
    endif()
endif()
file(WRITE "${TESTS_FILE}" "${content}")
