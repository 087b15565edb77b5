# Lists the tests of a runner-based program and writes the CTest file that registers them: after
# each build of the program (POST_BUILD mode) or when CTest reads its tests (PRE_TEST mode). Needs
# PROGRAM and SETTINGS_FILE (written by runner_discover_tests); STAMP_FILE, when given, is touched
# once the listing is done.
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

# Test names may hold any character. CMake's lists split at semicolons, except inside square
# brackets and after a backslash, so before a listing is split into lines each of those bytes is
# replaced by a mark (a byte 1 and a letter; a byte 1 of the listing is marked too), and each name
# is restored before it is written. Every name then reaches CTest as exactly one test.
string(ASCII 1 mark)
function(encode out text)
    string(REPLACE "${mark}" "${mark}m" text "${text}")
    string(REPLACE "\\" "${mark}b" text "${text}")
    string(REPLACE ";" "${mark}s" text "${text}")
    string(REPLACE "[" "${mark}o" text "${text}")
    string(REPLACE "]" "${mark}c" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()
function(decode out text)
    string(REPLACE "${mark}c" "]" text "${text}")
    string(REPLACE "${mark}o" "[" text "${text}")
    string(REPLACE "${mark}s" ";" text "${text}")
    string(REPLACE "${mark}b" "\\" text "${text}")
    string(REPLACE "${mark}m" "${mark}" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The encoded names of one listing, from its "<name>: test" lines; benchmarks are left out.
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
            "runner_discover_tests: listing the tests of ${PROGRAM} failed (${status}); the "
            "program is kept, its CTest tests are not updated:\n${listing}${errors}")
    endif()
    encode(listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")
    set(names "")
    foreach(line IN LISTS lines)
        if(line STREQUAL "")
            continue()
        elseif(line MATCHES "^(.+): test$")
            list(APPEND names "${CMAKE_MATCH_1}")
        elseif(NOT line MATCHES "^(.+): benchmark$")
            decode(shown "${line}")
            message(FATAL_ERROR
                "runner_discover_tests: ${PROGRAM} lists a line that is no test: `${shown}`; a "
                "test whose name holds a line break cannot be run by name from CTest")
        endif()
    endforeach()
    set(${out} "${names}" PARENT_SCOPE)
endfunction()

list_tests(all)
list_tests(ignored --ignored)

# Where each test is declared, for IDEs (DEF_SOURCE_LINE): the JSON listing has the positions. It
# needs the program's permission variable, whose prefix its help text shows; without one, or when
# that listing fails, the tests carry no position. The entries' paths are relative to the
# program's folder or the project's root, whichever holds the file.
set(positions "")
execute_process(COMMAND ${EMULATOR} "${PROGRAM}" --help
    WORKING_DIRECTORY "${WORKING_DIRECTORY}" TIMEOUT ${DISCOVERY_TIMEOUT}
    OUTPUT_VARIABLE help ERROR_QUIET RESULT_VARIABLE status)
if(status EQUAL 0 AND help MATCHES "`([A-Za-z0-9_]*)TIME_UNIT`")
    execute_process(
        COMMAND "${CMAKE_COMMAND}" -E env "${CMAKE_MATCH_1}UNSTABLE=1" ${EMULATOR} "${PROGRAM}"
                -Z unstable-options --list --format json
        WORKING_DIRECTORY "${WORKING_DIRECTORY}" TIMEOUT ${DISCOVERY_TIMEOUT}
        OUTPUT_VARIABLE listing ERROR_QUIET RESULT_VARIABLE status)
    if(status EQUAL 0)
        encode(listing "${listing}")
        string(REPLACE "\n" ";" lines "${listing}")
        foreach(line IN LISTS lines)
            decode(line "${line}")
            string(JSON type ERROR_VARIABLE error GET "${line}" type)
            if(error OR NOT type STREQUAL "test")
                continue()
            endif()
            string(JSON path GET "${line}" source_path)
            string(JSON start_line GET "${line}" start_line)
            string(REPLACE "\\" "/" path "${path}")
            set(position "")
            foreach(root IN LISTS SOURCE_ROOTS)
                if(NOT path STREQUAL "" AND start_line GREATER 0 AND EXISTS "${root}/${path}")
                    set(position "${root}/${path}:${start_line}")
                    break()
                endif()
            endforeach()
            if(IS_ABSOLUTE "${path}" AND start_line GREATER 0 AND EXISTS "${path}")
                set(position "${path}:${start_line}")
            endif()
            encode(position "${position}")
            # An empty element would vanish from the list: a lone mark stands for no position.
            if(position STREQUAL "")
                set(position "${mark}")
            endif()
            list(APPEND positions "${position}")
        endforeach()
    endif()
endif()
list(LENGTH all test_count)
list(LENGTH positions position_count)
if(NOT test_count EQUAL position_count)
    set(positions "")
endif()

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
set(index 0)
foreach(encoded IN LISTS all)
    decode(name "${encoded}")
    set(position "")
    if(positions)
        list(GET positions ${index} position)
        if(position STREQUAL "${mark}")
            set(position "")
        endif()
        decode(position "${position}")
    endif()
    math(EXPR index "${index} + 1")
    bracket(test_name "${TEST_PREFIX}${name}")
    bracket(filter "${name}")
    string(APPEND content
        "add_test(${test_name} ${program}${arguments} --exact -- ${filter})\n"
        "set_tests_properties(${test_name} PROPERTIES WORKING_DIRECTORY ${working_directory}"
        " SKIP_REGULAR_EXPRESSION ${skipped}${properties})\n")
    if(NOT position STREQUAL "")
        bracket(quoted "${position}")
        string(APPEND content "set_tests_properties(${test_name} PROPERTIES DEF_SOURCE_LINE ${quoted})\n")
    endif()
    if(encoded IN_LIST ignored)
        string(APPEND content "set_tests_properties(${test_name} PROPERTIES DISABLED TRUE)\n")
    endif()
endforeach()

# Written only when it changes, so that CTest and IDEs see no change after a rebuild that added
# or removed no test; the build sees the listing done by its stamp.
set(previous "")
if(EXISTS "${TESTS_FILE}")
    file(READ "${TESTS_FILE}" previous)
endif()
if(NOT previous STREQUAL content)
    file(WRITE "${TESTS_FILE}" "${content}")
endif()
if(STAMP_FILE)
    file(TOUCH "${STAMP_FILE}")
endif()
