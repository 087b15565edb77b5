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
# project's PASS_REGULAR_EXPRESSION, so a name inside another's runs alone): 14 declared tests
# and 9 odd names, 10 failing on purpose, 1 skipped; the same again as listed by CTest itself.
execute_process(COMMAND "${CMAKE_CTEST_COMMAND}" --test-dir "${build}" -L adopter
    OUTPUT_VARIABLE output ERROR_VARIABLE errors)
expect("${output}" "tests passed, 10 tests failed out of 23\n" "the tests in CTest")
expect("${output}" "did not run:\n[^\n]*adopter\\.skips_without_a_database \\(Skipped\\)\n\n"
       "the skipped test")
string(REGEX MATCHALL "\n[^\n]*- adopter\\.fails_[a-z_]+ \\((Failed|Subprocess aborted)\\)" failed
       "${output}")
list(LENGTH failed failed_count)
if(NOT failed_count EQUAL 10)
    message(FATAL_ERROR "not exactly the ten failing tests failed:\n${output}")
endif()
run("listing the tests in CTest" "${CMAKE_CTEST_COMMAND}" --test-dir "${build}" -N)
expect("${output}" "Total Tests: 46\n" "both discoveries")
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
    if(NOT positioned_count EQUAL 14)
        message(FATAL_ERROR "not the 14 declared tests carry a position:\n${tests}")
    endif()
    expect("${tests}" "fails_on_chars\\]=\\] PROPERTIES DEF_SOURCE_LINE \\[=\\[${PROJECT_DIR}/values_tests\\.cpp:30\\]"
           "the position of fails_on_chars")
endforeach()

# Changed arguments take effect at the next build, although the program is not linked again.
run("configuring with other labels" "${CMAKE_COMMAND}" -S "${PROJECT_DIR}" -B "${build}"
    -DADOPTER_LABELS=relabelled)
run("building again" "${CMAKE_COMMAND}" --build "${build}")
run("listing by label" "${CMAKE_CTEST_COMMAND}" --test-dir "${build}" -N -L relabelled)
expect("${output}" "Total Tests: 23\n" "the new labels")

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
