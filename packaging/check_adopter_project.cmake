# A project that adopts the installed runner as a new user would (adopter_project/: tests in two
# files, names that CTest's language would split, checks that fail on purpose), built and run
# against a fresh install of this build: every value, place, name and ending it meets is checked.
# Needs BUILD_DIR, PROJECT_DIR, WORK_DIR, GENERATOR, CXX_COMPILER, BUILD_TYPE, EXTRA_FLAGS.
cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/consumer_project.cmake")

# The program's own output for `args`, which must end with `status`.
function(program_output expected_status)
    execute_process(COMMAND "${build}/adopter_tests" ${ARGN}
        OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
    if(NOT status STREQUAL expected_status)
        message(FATAL_ERROR "adopter_tests ${ARGN} ended with ${status}, not ${expected_status}:"
                            "\n${out}${err}")
    endif()
    set(output "${out}" PARENT_SCOPE)
    set(errors "${err}" PARENT_SCOPE)
endfunction()

function(expect text pattern what)
    if(NOT text MATCHES "${pattern}")
        message(FATAL_ERROR "${what}: no match for\n  ${pattern}\nin:\n${text}")
    endif()
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
set(build "${WORK_DIR}/build")
build_against_install("project" "${prefix}" "${PROJECT_DIR}" "${build}")

# Values and places, from the program itself.
program_output(101 fails_on)
expect("${output}" "left: 'a' \\(97\\)\n right: 'b' \\(98\\)" "a char mismatch")
expect("${output}" "left: 0\\.30000000000000004\n right: 0\\.3\n" "a double mismatch")
expect("${output}" "left: 0x[0-9a-f]+\n right: null\n" "a pointer mismatch")
expect("${output}" "left: 1\n right: 4\n" "an enum mismatch")
program_output(101 --exact fails_in_a_helper)
expect("${output}" "panicked at check_helper\\.hpp:9:[0-9]+:\nassertion `left == right` failed: an even"
       "a helper's failure")

# A test declared in a static library is there when the program links the library through
# runner_link_test_library.
program_output(0 --list)
expect("${output}" "\nregistered_from_a_static_library: test\n" "the static library's test")

# Endings that do not return: each gives the test's output and its failure report in a complete
# report, then the line naming the test, and never the status of a finished run; the runtime's
# own words on std::terminate stay. The JUnit file of XML_OUTPUT_FILE is complete, with no
# temporary file beside it.
function(ending_output test)
    file(REMOVE_RECURSE "${WORK_DIR}/xml")
    file(MAKE_DIRECTORY "${WORK_DIR}/xml")
    file(WRITE "${WORK_DIR}/xml/report.xml" "an old report")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env "XML_OUTPUT_FILE=${WORK_DIR}/xml/report.xml"
        "${build}/adopter_tests" --exact ${test}
        OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
    if(status EQUAL 0)
        message(FATAL_ERROR "${test} ended the run with status 0:\n${out}${err}")
    endif()
    expect("${out}" "\n---- ${test} stdout ----\n" "${test}'s output in the report")
    expect("${out}" "test result: FAILED\\. 0 passed; 1 failed;" "${test}'s summary")
    expect("${err}" "error: the test `${test}` ended the process by " "${test}'s line")
    file(GLOB left RELATIVE "${WORK_DIR}/xml" "${WORK_DIR}/xml/*")
    if(NOT left STREQUAL "report.xml")
        message(FATAL_ERROR "${test} left ${left} in the report's folder")
    endif()
    file(READ "${WORK_DIR}/xml/report.xml" xml)
    expect("${xml}" "<testcase classname=\"[^\"]*\" name=\"${test}\"[^>]*><failure.*</testsuites>\n$"
           "${test}'s JUnit file")
    set(output "${out}" PARENT_SCOPE)
    set(errors "${err}" PARENT_SCOPE)
endfunction()
ending_output(fails_by_exit)
expect("${errors}" "by std::exit or std::quick_exit before the run finished" "exit's line")
# A serial run as well: the driver waits for the ending's report, not for the ending thread.
program_output(101 --test-threads 1 --exact fails_by_exit)
expect("${output}" "test result: FAILED\\. 0 passed; 1 failed;" "a serial run's summary")
ending_output(fails_by_abort)
expect("${output}" "stdout ----\noutput before the abort\n\nthread 'fails_by_abort' \\([0-9]+\\) "
       "panicked at values_tests\\.cpp" "abort's output and report")
ending_output(fails_by_terminate)
expect("${errors}" "terminate called without an active exception" "the runtime's own words")
ending_output(fails_by_a_throwing_thread)
expect("${output}" "\nthrown on a thread \\(an exception of type `std::runtime_error`" "the thread's exception")
expect("${errors}" "terminate called after throwing an instance of 'std::runtime_error'"
       "the runtime's own words")
program_output(101 --exact fails_on_a_started_thread)
expect("${output}" "panicked at values_tests\\.cpp:[0-9]+:[0-9]+:\nfailed on a started thread\n"
       "a failure on a started thread")

# The output of a run as its approved file in approved/ holds it, with what changes from run to
# run (thread ids, times, the count of the other tests) masked; ADOPTER_APPROVE=1 in the
# environment writes the files instead.
function(approved name text)
    string(REGEX REPLACE "' \\([0-9]+\\) panicked" "' (ID) panicked" text "${text}")
    # The compilers disagree on the column of a call: GCC gives the called name's, clang the
    # call's start.
    string(REGEX REPLACE "(\\.cpp:[0-9]+):[0-9]+:" "\\1:COL:" text "${text}")
    string(REGEX REPLACE "finished in [0-9.]+s" "finished in TIMEs" text "${text}")
    string(REGEX REPLACE "\"exec_time\": [0-9.e+-]+" "\"exec_time\": TIME" text "${text}")
    string(REGEX REPLACE " time=\"[0-9.]+\"" " time=\"TIME\"" text "${text}")
    string(REGEX REPLACE "[0-9]+ filtered out" "N filtered out" text "${text}")
    string(REGEX REPLACE "\"filtered_out\": [0-9]+" "\"filtered_out\": N" text "${text}")
    string(REPLACE "${WORK_DIR}" "WORK_DIR" text "${text}")
    set(file "${PROJECT_DIR}/approved/${name}.txt")
    if("$ENV{ADOPTER_APPROVE}" STREQUAL "1")
        file(WRITE "${file}" "${text}")
        return()
    endif()
    file(READ "${file}" expected)
    if(NOT text STREQUAL expected)
        file(WRITE "${WORK_DIR}/${name}.received.txt" "${text}")
        execute_process(COMMAND diff -u "${file}" "${WORK_DIR}/${name}.received.txt"
            OUTPUT_VARIABLE diff)
        message(FATAL_ERROR "${name}: the output differs from the approved one:\n${diff}")
    endif()
endfunction()

# A test may do what a process may: reopen stdout, redirect standard error, fork a child that
# exits 3. The run passes with every report complete, the child's output where a child's goes.
file(REMOVE_RECURSE "${WORK_DIR}/xml")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "XML_OUTPUT_FILE=${WORK_DIR}/xml/report.xml"
    "TEST_PREMATURE_EXIT_FILE=${WORK_DIR}/xml/premature"
    "${build}/adopter_tests" --exact reopens_stdout redirects_stderr_with_dup2
    forks_a_child_that_exits_3
    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "a test that reopens, redirects or forks failed the run (${status}):\n"
                        "${output}${errors}")
endif()
expect("${output}" "printed by the child\n" "the child's output")
expect("${output}" "test result: ok\\. 3 passed; 0 failed;" "the summary beside them")
file(GLOB left RELATIVE "${WORK_DIR}/xml" "${WORK_DIR}/xml/*")
if(NOT left STREQUAL "report.xml")
    message(FATAL_ERROR "a passing run left ${left} in the report's folder")
endif()
file(READ "${WORK_DIR}/xml/report.xml" xml)
string(REGEX MATCHALL "<testcase " cases "${xml}")
list(LENGTH cases case_count)
if(NOT case_count EQUAL 3)
    message(FATAL_ERROR "the JUnit document lacks a test:\n${xml}")
endif()

# A test that changes the working directory moves none of the run's relative outputs, and the
# premature-exit file goes at a passing end.
file(REMOVE_RECURSE "${WORK_DIR}/relative")
file(MAKE_DIRECTORY "${WORK_DIR}/relative")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env XML_OUTPUT_FILE=out/report.xml
    TEST_PREMATURE_EXIT_FILE=out/premature TEST_SHARD_STATUS_FILE=out/shard
    TEST_UNDECLARED_OUTPUTS_DIR=out/undeclared
    "${build}/adopter_tests" --exact changes_directory
    WORKING_DIRECTORY "${WORK_DIR}/relative"
    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "a test that changes directory failed the run (${status}):\n"
                        "${output}${errors}")
endif()
file(GLOB_RECURSE left RELATIVE "${WORK_DIR}/relative" "${WORK_DIR}/relative/*")
list(SORT left)
if(NOT left STREQUAL "out/report.xml;out/shard;out/undeclared/adopter_tests.log")
    message(FATAL_ERROR "after a change of directory the run left: ${left}")
endif()

# A marker file that names a directory is refused, in the one line of the other output files.
foreach(variable IN ITEMS TEST_SHARD_STATUS_FILE TEST_PREMATURE_EXIT_FILE)
    file(REMOVE_RECURSE "${WORK_DIR}/marker")
    file(MAKE_DIRECTORY "${WORK_DIR}/marker")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env "${variable}=${WORK_DIR}/marker"
        "${build}/adopter_tests" --exact passes_close_enough
        OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
    if(NOT status EQUAL 101 OR NOT errors STREQUAL
       "error: io error when listing tests: ${variable}=${WORK_DIR}/marker: cannot replace the directory ${WORK_DIR}/marker: os error 21 (is a directory): Is a directory\n")
        message(FATAL_ERROR "${variable} naming a directory (${status}):\n${output}${errors}")
    endif()
endforeach()

# Whatever ends the process while tests run, on whatever thread, every report that can still be
# completed says the run failed: the thread that ended it is counted (named when it is a test's),
# the tests still running are listed as not finished with their output, the JSON stream ends in
# a failure and both JUnit documents hold a case per started test.
foreach(ending IN ITEMS abort exit terminate throw at_thread_exit)
    if(ending STREQUAL "at_thread_exit")
        set(tests exits_in_an_at_thread_exit_action sleeps_beside_an_ending)
    else()
        set(tests ends_from_a_stray_thread sleeps_beside_an_ending)
    endif()
    foreach(format IN ITEMS pretty terse json junit)
        file(REMOVE_RECURSE "${WORK_DIR}/xml")
        file(MAKE_DIRECTORY "${WORK_DIR}/xml")
        file(WRITE "${WORK_DIR}/xml/report.xml" "an old report")
        execute_process(COMMAND "${CMAKE_COMMAND}" -E env ADOPTER_UNSTABLE=1
            "ADOPTER_ENDING=${ending}" "XML_OUTPUT_FILE=${WORK_DIR}/xml/report.xml"
            "TEST_PREMATURE_EXIT_FILE=${WORK_DIR}/xml/premature"
            "${build}/adopter_tests" -Z unstable-options --format ${format} --exact ${tests}
            OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
        if(status EQUAL 0)
            message(FATAL_ERROR "${ending} (${format}) ended the run with status 0")
        endif()
        file(READ "${WORK_DIR}/xml/report.xml" xml)
        expect("${xml}" "failures=\"1\"" "${ending}'s JUnit file")
        expect("${xml}" "name=\"sleeps_beside_an_ending\"[^>]*><errors " "${ending}'s sibling")
        if(NOT EXISTS "${WORK_DIR}/xml/premature")
            message(FATAL_ERROR "${ending} removed the premature-exit file")
        endif()
        approved("ending_${ending}_${format}"
                 "status: ${status}\n--- stdout\n${output}--- stderr\n${errors}--- XML_OUTPUT_FILE\n${xml}")
    endforeach()
    expect("${output}" "failures=\"1\"" "${ending}'s console JUnit document")
endforeach()

# What failed checks say, each in the adopter's terms: texts escaped as the diff escapes them,
# texts of every character type, integers compared by value, approximate checks that refuse a
# wrong tolerance and show the difference, skips from started threads, unexpected exceptions
# with their type, checks on what callables throw, and checks that let the test go on.
execute_process(COMMAND "${build}/adopter_messages" --test-threads 1
    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
approved("messages" "status: ${status}\n--- stdout\n${output}--- stderr\n${errors}")
# An exception's report shows where it was thrown, when backtraces are on.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env ADOPTER_BACKTRACE=1 "${build}/adopter_messages"
    --exact lets_an_exception_escape
    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
# (A sanitizer's runtime takes every throw over itself, so there the place is not known.)
if(EXTRA_FLAGS MATCHES "-fsanitize=address")
    set(throw_stack "stack backtrace:\n      \\(not known here\\)")
else()
    set(throw_stack "stack backtrace:\n   0: [^\n]*lets_an_exception_escape")
endif()
expect("${output}" "unexpected exception of type `std::runtime_error`: the disk is full\n${throw_stack}"
       "the stack of the throw")
# A name twice is the program's error, at its places, not a failure in the runner's source.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env ADOPTER_DUPLICATE=1 "${build}/adopter_messages"
    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
approved("duplicate_name" "status: ${status}\n--- stdout\n${output}--- stderr\n${errors}")

# An ending that nothing can follow (std::_Exit) completes no report: the status is the one it
# gave, and an engine reads the run by the premature-exit file that stays and the old document
# that no partial one replaced.
file(REMOVE_RECURSE "${WORK_DIR}/xml")
file(MAKE_DIRECTORY "${WORK_DIR}/xml")
file(WRITE "${WORK_DIR}/xml/report.xml" "an old report")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env ADOPTER_ENDING=_Exit
    "XML_OUTPUT_FILE=${WORK_DIR}/xml/report.xml" "TEST_PREMATURE_EXIT_FILE=${WORK_DIR}/xml/premature"
    "${build}/adopter_tests" --exact ends_from_a_stray_thread sleeps_beside_an_ending
    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
file(READ "${WORK_DIR}/xml/report.xml" xml)
if(NOT status EQUAL 0 OR NOT EXISTS "${WORK_DIR}/xml/premature" OR NOT xml STREQUAL "an old report")
    message(FATAL_ERROR "an ending by std::_Exit (${status}) lost the premature-exit file or the "
                        "old document:\n${xml}\n${output}${errors}")
endif()

# A stray thread's print stays outside the JSON stream, every line of which still parses, and is
# shown on standard error.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env ADOPTER_UNSTABLE=1 "${build}/adopter_tests"
    -Z unstable-options --format json --exact prints_from_a_stray_thread
    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the stray print's run failed (${status}):\n${output}${errors}")
endif()
string(REPLACE "\n" ";" lines "${output}")
foreach(line IN LISTS lines)
    if(NOT line STREQUAL "")
        string(JSON type ERROR_VARIABLE error TYPE "${line}")
        if(error OR NOT type STREQUAL "OBJECT")
            message(FATAL_ERROR "a line of the JSON stream does not parse: ${line}\n${output}")
        endif()
    endif()
endforeach()
expect("${errors}" "outside any test's output:\nprinted by a thread of no test\n" "the stray print")

# Every name is exactly one CTest test, and each that passes ran one test that passed (the
# project's PASS_REGULAR_EXPRESSION, so a name inside another's runs alone): 22 declared tests
# and 9 odd names, 10 failing on purpose, 1 skipped; the same again as listed by CTest itself.
execute_process(COMMAND "${CMAKE_CTEST_COMMAND}" --test-dir "${build}" -L adopter
    OUTPUT_VARIABLE output ERROR_VARIABLE errors)
expect("${output}" "tests passed, 10 tests failed out of 31\n" "the tests in CTest")
expect("${output}" "did not run:\n[^\n]*adopter\\.skips_without_a_database \\(Skipped\\)\n\n"
       "the skipped test")
string(REGEX MATCHALL "\n[^\n]*- adopter\\.fails_[a-z_]+ \\((Failed|Subprocess aborted)\\)" failed
       "${output}")
list(LENGTH failed failed_count)
if(NOT failed_count EQUAL 10)
    message(FATAL_ERROR "not exactly the ten failing tests failed:\n${output}")
endif()
run("listing the tests in CTest" "${CMAKE_CTEST_COMMAND}" --test-dir "${build}" -N)
expect("${output}" "Total Tests: 62\n" "both discoveries")
foreach(name IN ITEMS [=[odd;name $x]=] [=[ends in \]=] [=[[]=] [==[]=]]==] [=[quote"d]=]
                      [=[${CMAKE_COMMAND}]=] [=[back\;slash]=])
    string(FIND "${output}" ": listed_by_ctest.${name}\n" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "CTest's own listing lacks `${name}`:\n${output}")
    endif()
endforeach()

# Each declared test carries its file and line for IDEs; the entries made by hand have no line.
foreach(count IN ITEMS 1 2)
    file(READ "${build}/adopter_tests[${count}]_tests.cmake" tests)
    string(REGEX MATCHALL "DEF_SOURCE_LINE" positioned "${tests}")
    list(LENGTH positioned positioned_count)
    if(NOT positioned_count EQUAL 22)
        message(FATAL_ERROR "not the 22 declared tests carry a position:\n${tests}")
    endif()
    expect("${tests}" "fails_on_chars\\]=\\] PROPERTIES DEF_SOURCE_LINE \\[=\\[${PROJECT_DIR}/values_tests\\.cpp:30\\]"
           "the position of fails_on_chars")
endforeach()

# Changed arguments take effect at the next build, although the program is not linked again.
run("configuring with other labels" "${CMAKE_COMMAND}" -S "${PROJECT_DIR}" -B "${build}"
    -DADOPTER_LABELS=relabelled)
run("building again" "${CMAKE_COMMAND}" --build "${build}")
run("listing by label" "${CMAKE_CTEST_COMMAND}" --test-dir "${build}" -N -L relabelled)
expect("${output}" "Total Tests: 31\n" "the new labels")

# A listing that fails fails the build and says why, and the program stays.
file(TOUCH "${PROJECT_DIR}/odd_names.cpp")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env ADOPTER_BREAK_LISTING=1
    "${CMAKE_COMMAND}" --build "${build}"
    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
if(status EQUAL 0 OR NOT EXISTS "${build}/adopter_tests")
    message(FATAL_ERROR "a failing listing did not fail the build or lost the program "
                        "(${status}):\n${output}${errors}")
endif()
# (CMake wraps the message's lines.)
expect("${output}${errors}" "listing the tests of[ \n]+[^ ]*adopter_tests[ \n]+failed[ \n]+\\(3\\);[ \n]+the program"
       "the failing listing's reason")
expect("${output}${errors}" "listing broken on purpose" "the program's own words")
# Listed by CTest, a failing listing is one failing test that says why.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env ADOPTER_BREAK_LISTING=1
    "${CMAKE_CTEST_COMMAND}" --test-dir "${build}" --output-on-failure -R DISCOVERY_FAILED
    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
expect("${output}" "adopter_tests_DISCOVERY_FAILED [.]+\\*\\*\\*Failed" "the failing listing in CTest")
expect("${output}" "listing broken on purpose" "the failing listing's words in CTest")
run("building once the listing works" "${CMAKE_COMMAND}" --build "${build}")

file(REMOVE_RECURSE "${WORK_DIR}")
