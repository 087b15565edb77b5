# Runs the commands of docs/when-a-test-fails.md against its example wrapper and checks that the
# page shows the wrapper and each command's output as they are; paths, sandbox names, thread ids,
# failure lines and times are made alike on both sides first. The update and the review run in a
# copy of the golden files.
# Needs GOLDEN_LIVE, GOLDEN_REVIEW, QUORL, PAGE (docs/when-a-test-fails.md), PROJECT_ROOT,
# WORK_DIR; with CTEST_DIR (the directory of golden_live's per-test CTest tests) also checks that
# CTest shows the diff.
cmake_minimum_required(VERSION 3.25)

set(wrapper examples/when_a_test_fails/extra_line_quorl)
file(READ "${PAGE}" page)
file(READ "${PROJECT_ROOT}/${wrapper}" content)
string(FIND "${page}" "\n${content}```" at)
if(at EQUAL -1)
    message(FATAL_ERROR "${PAGE} does not show ${wrapper} as it is")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
set(tmp "${WORK_DIR}/tmp")
set(golden_copy "${WORK_DIR}/golden")
file(MAKE_DIRECTORY "${tmp}")
file(COPY "${PROJECT_ROOT}/tests/golden/live/" DESTINATION "${golden_copy}")

# What the page shows for a path or a name that differs from run to run.
function(make_alike text out)
    string(REPLACE "${tmp}" "/tmp" text "${text}")
    # The copy is named by GOLDEN_DIR, which the page's commands leave out.
    string(REPLACE "GOLDEN_DIR=${golden_copy} " "" text "${text}")
    string(REPLACE "${golden_copy}" "/home/me/golden_live/tests/golden/live" text "${text}")
    string(REPLACE "${GOLDEN_REVIEW}" "/home/me/golden_live/build/debug/tests/golden_review" text
           "${text}")
    string(REPLACE "${GOLDEN_LIVE}" "/home/me/golden_live/build/debug/tests/golden_live" text
           "${text}")
    string(REPLACE "${PROJECT_ROOT}" "/home/me/golden_live" text "${text}")
    string(REGEX REPLACE "\\.tmp[A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9]"
           ".tmpXXXXXX" text "${text}")
    string(REGEX REPLACE "\\([0-9]+\\) panicked" "(N) panicked" text "${text}")
    string(REGEX REPLACE "golden_live\\.cpp:[0-9]+:[0-9]+" "golden_live.cpp:L:C" text "${text}")
    string(REGEX REPLACE "finished in [0-9.]+s" "finished in Ts" text "${text}")
    # The project's own scenario files, if any, are tests too.
    string(REGEX REPLACE "[0-9]+ filtered out" "N filtered out" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()
make_alike("${page}" page)

# Runs golden_live from the project root with the wrapper as the tool and `settings`, and
# checks its status; its output in `out` and `err`, made alike.
function(run_golden status out err)
    execute_process(
        COMMAND "${CMAKE_COMMAND}" -E env --unset=CI --unset=GOLDEN_DETAILS --unset=GOLDEN_UPDATE
                --unset=GOLDEN_DIR --unset=GOLDEN_SCENARIOS --unset=GOLDEN_KEEP_SANDBOX --unset=GOLDEN_BACKTRACE
                --unset=GOLDEN_NOCAPTURE --unset=GOLDEN_TEST_THREADS --unset=GOLDEN_OUTPUT_LIMIT
                "TMPDIR=${tmp}"
                "REAL_QUORL=${QUORL}" "QUORL_BINARY=${wrapper}" ${ARGN}
                "${GOLDEN_LIVE}" --exact golden_list_empty
        WORKING_DIRECTORY "${PROJECT_ROOT}"
        OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result)
    if(NOT result EQUAL status)
        message(FATAL_ERROR "golden_live ${ARGN} ended with ${result}:\n${output}${errors}")
    endif()
    make_alike("${output}" output)
    make_alike("${errors}" errors)
    set(${out} "${output}" PARENT_SCOPE)
    set(${err} "${errors}" PARENT_SCOPE)
endfunction()

function(expect_shown what text)
    string(FIND "${page}" "${text}```" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${PAGE} does not show ${what} as it is; it is:\n${text}")
    endif()
endfunction()

run_golden(101 output errors)
expect_shown("the plain report and its note"
             "build/debug/tests/golden_live --exact golden_list_empty\n${output}")

run_golden(101 output errors GOLDEN_DETAILS=1)
expect_shown("the details of the failure"
             "build/debug/tests/golden_live --exact golden_list_empty\n${output}")

run_golden(101 output errors GOLDEN_KEEP_SANDBOX=1)
expect_shown("the kept sandbox home"
             "build/debug/tests/golden_live --exact golden_list_empty\n${output}")
file(GLOB kept LIST_DIRECTORIES true "${tmp}/.tmp*")
list(LENGTH kept count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "GOLDEN_KEEP_SANDBOX=1 kept ${count} homes instead of one: ${kept}")
endif()

run_golden(0 output errors GOLDEN_UPDATE=1 "GOLDEN_DIR=${golden_copy}")
expect_shown("the update's lines" "--exact golden_list_empty >/dev/null\n${errors}")
file(READ "${golden_copy}/list_empty.stdout" accepted)
if(NOT accepted STREQUAL "agents: none\n")
    message(FATAL_ERROR "the update wrote `${accepted}` into list_empty.stdout")
endif()
# The per-test CTest test runs with the details: the diff is in its output.
if(DEFINED CTEST_DIR)
    execute_process(
        COMMAND "${CMAKE_COMMAND}" -E env --unset=GOLDEN_DETAILS "REAL_QUORL=${QUORL}"
                "QUORL_BINARY=${PROJECT_ROOT}/${wrapper}" "TMPDIR=${tmp}"
                "${CMAKE_CTEST_COMMAND}" --test-dir "${CTEST_DIR}" --output-on-failure
                -R "^golden_live\\.golden_list_empty$"
        OUTPUT_VARIABLE ctest_output ERROR_VARIABLE ctest_errors RESULT_VARIABLE ignored)
    string(FIND "${ctest_output}" "\n+agents: none\n" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "ctest --output-on-failure shows no diff:\n${ctest_output}${ctest_errors}")
    endif()
endif()

# The review: a pending run, then golden_review answered `a` (which a terminal would echo).
file(COPY "${PROJECT_ROOT}/tests/golden/live/list_empty.stdout" DESTINATION "${golden_copy}")
run_golden(101 output errors GOLDEN_UPDATE=pending "GOLDEN_DIR=${golden_copy}")
expect_shown("the pending run's lines" "--exact golden_list_empty >/dev/null\n${errors}")
file(WRITE "${WORK_DIR}/answers" "a\n")
execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env --unset=CI "GOLDEN_DIR=${golden_copy}" "${GOLDEN_REVIEW}"
    WORKING_DIRECTORY "${PROJECT_ROOT}" INPUT_FILE "${WORK_DIR}/answers"
    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT errors STREQUAL "")
    message(FATAL_ERROR "golden_review ended with ${result}:\n${output}${errors}")
endif()
string(REPLACE "[a/r/s/q] " "[a/r/s/q] a\n" output "${output}")
make_alike("${output}" output)
expect_shown("the review" "$ build/debug/tests/golden_review\n${output}")
file(READ "${golden_copy}/list_empty.stdout" accepted)
if(NOT accepted STREQUAL "agents: none\n" OR EXISTS "${golden_copy}/list_empty.stdout.pending")
    message(FATAL_ERROR "the review left `${accepted}` in list_empty.stdout, or its pending file")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
