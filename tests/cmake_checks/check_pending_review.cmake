# Pending mode and golden_review as a script uses them, in a copy of the golden files: the pending
# files of the failing golden checks and no golden file changed; the end-of-run lines; an accept
# refused after an edit; two pending runs at once; the stale pending file a passing check
# removes; links left alone; the golden files no test reads, named by full runs only and pruned.
# Needs GOLDEN_LIVE, GOLDEN_REVIEW, QUORL, PROJECT_ROOT, WORK_DIR.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK_DIR}")
set(golden "${WORK_DIR}/golden")
set(original "${PROJECT_ROOT}/tests/golden/live")
file(COPY "${original}/" DESTINATION "${golden}")
file(MAKE_DIRECTORY "${WORK_DIR}/tmp")

include("${CMAKE_CURRENT_LIST_DIR}/review_wrappers.cmake")
foreach(n one two)
    write_wrapper(${n}_quorl "if [ \"$1 $2\" = \"live list\" ]; then\n    \"${QUORL}\" \"$@\"\n    s=$?\n    echo \"agents: ${n}\"\n    exit $s\nfi\nexec \"${QUORL}\" \"$@\"\n")
endforeach()

set(clean_env --unset=CI --unset=GOLDEN_DETAILS --unset=GOLDEN_UPDATE --unset=GOLDEN_KEEP_SANDBOX
    --unset=GOLDEN_SCENARIOS
    --unset=GOLDEN_BACKTRACE --unset=GOLDEN_NOCAPTURE --unset=GOLDEN_TEST_THREADS
    --unset=QUORL_BINARY "GOLDEN_DIR=${golden}" "TMPDIR=${WORK_DIR}/tmp")

# Runs `program` with `vars` (NAME=VALUE...) and the arguments after ARGS; expects `status`.
function(run status program)
    cmake_parse_arguments(PARSE_ARGV 2 run "" "" "VARS;ARGS")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${clean_env} ${run_VARS} "${program}"
                            ${run_ARGS}
        WORKING_DIRECTORY "${WORK_DIR}"
        OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE result)
    if(NOT result STREQUAL "${status}")
        message(FATAL_ERROR "${program} ${run_ARGS} (${run_VARS}) ended with ${result}, not "
                            "${status}:\n${out}${err}")
    endif()
    set(out "${out}" PARENT_SCOPE)
    set(err "${err}" PARENT_SCOPE)
endfunction()

function(expect_in text part what)
    string(FIND "${text}" "${part}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${what}: `${part}` is missing from:\n${text}")
    endif()
endfunction()

function(expect_not_in text part what)
    string(FIND "${text}" "${part}" at)
    if(NOT at EQUAL -1)
        message(FATAL_ERROR "${what}: `${part}` should not be in:\n${text}")
    endif()
endfunction()

function(expect_entries what)
    file(GLOB entries RELATIVE "${golden}" "${golden}/*")
    list(SORT entries)
    set(wanted ${ARGN})
    list(SORT wanted)
    if(NOT entries STREQUAL wanted)
        message(FATAL_ERROR "${what}: the golden directory holds ${entries}, not ${wanted}")
    endif()
endfunction()

file(GLOB shipped RELATIVE "${original}" "${original}/*")

function(expect_golden_unchanged what)
    foreach(file IN LISTS shipped)
        file(READ "${original}/${file}" before)
        file(READ "${golden}/${file}" now)
        if(NOT before STREQUAL now)
            message(FATAL_ERROR "${what} changed ${file}: `${now}`")
        endif()
    endforeach()
endfunction()

# A default run says nothing more than it always did.
run(0 "${GOLDEN_LIVE}")
if(NOT err STREQUAL "")
    message(FATAL_ERROR "a default run wrote to standard error:\n${err}")
endif()

# Pending mode, allowed under CI: the two failing golden checks leave their pending files; the
# failing pick-spec checks read no golden file and leave none.
run(101 "${GOLDEN_LIVE}" VARS GOLDEN_UPDATE=pending CI=true "QUORL_BINARY=${WORK_DIR}/pick_quorl")
expect_in("${out}" "pick_spec_zero_agents_emits_prompt_new" "the pick-spec tests fail")
expect_entries("a pending run" ${shipped} clear_psyche_none.exitcode.pending
               list_empty.stdout.pending)
expect_golden_unchanged("a pending run")
expect_in("${err}" "golden pending: ${golden}/clear_psyche_none.exitcode.pending (from golden_clear_psyche_none)\ngolden pending: ${golden}/list_empty.stdout.pending (from golden_list_empty)\ngolden pending: 2 pending files written; to review them: cd ${WORK_DIR} && GOLDEN_DIR=${golden} ${GOLDEN_REVIEW}\n"
          "the end of a pending run")
file(READ "${golden}/list_empty.stdout.pending" pending)
file(SHA256 "${golden}/list_empty.stdout" hash)
expect_in("${pending}" "golden sha256: ${hash}\ntest: golden_list_empty\ntool: ${WORK_DIR}/pick_quorl\nbytes: 13\n\nagents: none\n"
          "the pending file's record")

run(1 "${GOLDEN_REVIEW}" ARGS --list)
expect_in("${out}" "pending  ${golden}/clear_psyche_none.exitcode.pending: written by golden_clear_psyche_none\n"
          "the listing")

# Answers from a script: a skip and a quit, or no answer at all, leave both pending.
foreach(answers "s\nq\n" "")
    file(WRITE "${WORK_DIR}/answers" "${answers}")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${clean_env} "${GOLDEN_REVIEW}"
        INPUT_FILE "${WORK_DIR}/answers" OUTPUT_VARIABLE out RESULT_VARIABLE result)
    if(NOT result EQUAL 1 OR NOT out MATCHES "2 pending files left\n$")
        message(FATAL_ERROR "answered `${answers}`, the review ended with ${result}:\n${out}")
    endif()
endforeach()
expect_entries("a review skipped and quit" ${shipped} clear_psyche_none.exitcode.pending
               list_empty.stdout.pending)

# A command line that makes no sense is an error, and changes nothing.
foreach(args "--accept;--reject" "--frobnicate" "--color;sometimes")
    run(2 "${GOLDEN_REVIEW}" ARGS ${args})
    expect_in("${err}" "error: " "golden_review ${args}")
endforeach()
run(2 "${GOLDEN_REVIEW}" VARS GOLDEN_DIR=missing ARGS --list)
expect_in("${err}" "error: GOLDEN_DIR is `missing`" "a missing GOLDEN_DIR")
run(0 "${GOLDEN_REVIEW}" ARGS --help)
expect_in("${out}" "Usage: golden_review [OPTIONS] [FILTER]..." "the help")
expect_entries("the wrong command lines" ${shipped} clear_psyche_none.exitcode.pending
               list_empty.stdout.pending)

# Edited since: the accept is refused and changes nothing.
file(APPEND "${golden}/list_empty.stdout" "edited\n")
run(2 "${GOLDEN_REVIEW}" ARGS --accept golden_list_empty)
expect_in("${err}" "error: ${golden}/list_empty.stdout was changed after golden_list_empty wrote ${golden}/list_empty.stdout.pending: not accepted"
          "an accept after an edit")
file(READ "${golden}/list_empty.stdout" edited)
if(NOT edited STREQUAL "edited\n")
    message(FATAL_ERROR "a refused accept changed the golden file: `${edited}`")
endif()
file(WRITE "${golden}/list_empty.stdout" "")

# Back as it was made against, it is accepted by its file's name; the other is rejected.
run(0 "${GOLDEN_REVIEW}" ARGS --accept golden/list_empty.stdout)
expect_in("${out}" "accepted: ${golden}/list_empty.stdout\nnothing left pending\n" "the accept")
run(1 "${GOLDEN_REVIEW}" ARGS --list)
file(READ "${golden}/list_empty.stdout" accepted)
if(NOT accepted STREQUAL "agents: none\n")
    message(FATAL_ERROR "the accept wrote `${accepted}`")
endif()
run(0 "${GOLDEN_REVIEW}" ARGS --reject clear_psyche)
expect_entries("the review" ${shipped})
run(0 "${GOLDEN_REVIEW}" ARGS --list)
expect_in("${out}" "nothing pending\n" "an empty listing")
file(WRITE "${golden}/list_empty.stdout" "")

# Two pending runs at once leave one whole pending file, of one of them, and nothing else.
execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env ${clean_env} GOLDEN_UPDATE=pending
            "QUORL_BINARY=${WORK_DIR}/one_quorl" "${GOLDEN_LIVE}" --exact golden_list_empty
    COMMAND "${CMAKE_COMMAND}" -E env ${clean_env} GOLDEN_UPDATE=pending
            "QUORL_BINARY=${WORK_DIR}/two_quorl" "${GOLDEN_LIVE}" --exact golden_list_empty
    WORKING_DIRECTORY "${WORK_DIR}" OUTPUT_QUIET ERROR_QUIET)
expect_entries("two pending runs at once" ${shipped} list_empty.stdout.pending)
file(READ "${golden}/list_empty.stdout.pending" pending)
if(NOT pending MATCHES "\nbytes: 12\n\nagents: (one|two)\n$")
    message(FATAL_ERROR "two pending runs at once left:\n${pending}")
endif()

# A passing check removes the stale pending file.
run(0 "${GOLDEN_LIVE}" ARGS --exact golden_list_empty)
expect_in("${err}" "golden pending: removed the stale ${golden}/list_empty.stdout.pending (the check passed)\n"
          "a passing check")
expect_entries("a passing check" ${shipped})

# A pending file that is a link is reported, never followed nor replaced.
file(WRITE "${WORK_DIR}/target" "keep\n")
file(CREATE_LINK "${WORK_DIR}/target" "${golden}/list_empty.stdout.pending" SYMBOLIC)
run(101 "${GOLDEN_LIVE}" VARS GOLDEN_UPDATE=pending "QUORL_BINARY=${WORK_DIR}/list_quorl"
    ARGS --exact golden_list_empty)
expect_in("${out}" "${golden}/list_empty.stdout.pending is a symbolic link: not replaced"
          "a pending run meeting a link")
run(2 "${GOLDEN_REVIEW}" ARGS --accept)
expect_in("${err}" "error: ${golden}/list_empty.stdout.pending is a symbolic link" "a review of a link")
file(READ "${WORK_DIR}/target" target)
if(NOT target STREQUAL "keep\n" OR NOT IS_SYMLINK "${golden}/list_empty.stdout.pending")
    message(FATAL_ERROR "the link or what it points at was changed")
endif()
file(REMOVE "${golden}/list_empty.stdout.pending")

# A golden file added by hand, and a pending file of a test that no longer exists: named by a
# full run, never by a filtered one, listed and pruned by the review.
run(101 "${GOLDEN_LIVE}" VARS GOLDEN_UPDATE=pending "QUORL_BINARY=${WORK_DIR}/list_quorl"
    ARGS --exact golden_list_empty)
file(RENAME "${golden}/list_empty.stdout.pending" "${golden}/gone.stdout.pending")
file(WRITE "${golden}/gone.stdout" "old\n")
run(0 "${GOLDEN_LIVE}")
expect_in("${err}" "warning: 1 golden file is not read by any test: ${golden}/gone.stdout\n"
          "a full run")
run(0 "${GOLDEN_LIVE}" ARGS golden_)
expect_not_in("${err}" "not read by any test" "a filtered run")
run(1 "${GOLDEN_REVIEW}" ARGS --list)
expect_in("${out}" "stale    ${golden}/gone.stdout.pending: written by golden_list_empty; no test reads ${golden}/gone.stdout\nunused   ${golden}/gone.stdout: no test reads it\n"
          "the listing of what no test reads")
run(2 "${GOLDEN_REVIEW}" ARGS --accept gone.stdout)
run(0 "${GOLDEN_REVIEW}" ARGS --prune)
expect_in("${out}" "removed: ${golden}/gone.stdout.pending\nremoved: ${golden}/gone.stdout\n"
          "the prune")
expect_entries("the prune" ${shipped})

# The update mode of a full run removes them after naming them; a filtered one leaves them.
file(WRITE "${golden}/gone.exitcode" "0\n")
run(0 "${GOLDEN_LIVE}" VARS GOLDEN_UPDATE=1 ARGS --skip golden_list_empty)
expect_entries("a filtered update" ${shipped} gone.exitcode)
run(0 "${GOLDEN_LIVE}" VARS GOLDEN_UPDATE=1)
expect_in("${err}" "warning: 1 golden file is not read by any test: ${golden}/gone.exitcode\ngolden update: removed ${golden}/gone.exitcode (no test reads it)\ngolden update: 1 golden file changed\n"
          "a full update")
expect_entries("a full update" ${shipped})

# A scenario file's golden files sit beside it, in the scenario directory: its stream is kept
# pending there (its golden file does not exist yet), accepted, then read; a file beside it that
# no scenario reads is named and pruned.
set(scenarios "${WORK_DIR}/scenarios")
file(WRITE "${scenarios}/psyches.toml"
     "args = [\"list-psyches\"]\n\n[[fixtures.context]]\nagent = \"testid\"\ntext = \"x\"\n\n"
     "[[expect]]\nstdout = \"golden\"\n")
run(101 "${GOLDEN_LIVE}" VARS GOLDEN_UPDATE=pending "GOLDEN_SCENARIOS=${scenarios}"
    ARGS --exact psyches)
expect_in("${err}" "golden pending: ${scenarios}/psyches.stdout.pending (from psyches)\n"
          "a scenario's pending run")
file(READ "${scenarios}/psyches.stdout.pending" pending)
expect_in("${pending}" "golden sha256: none\ntest: psyches\n" "a scenario's pending file")
run(0 "${GOLDEN_REVIEW}" VARS "GOLDEN_SCENARIOS=${scenarios}" ARGS --accept psyches)
expect_in("${out}" "accepted: ${scenarios}/psyches.stdout\n" "a scenario's accept")
file(WRITE "${scenarios}/stray.stderr" "old\n")
run(0 "${GOLDEN_LIVE}" VARS "GOLDEN_SCENARIOS=${scenarios}")
expect_in("${err}" "warning: 1 golden file is not read by any test: ${scenarios}/stray.stderr\n"
          "a full run with a scenario")
run(0 "${GOLDEN_REVIEW}" VARS "GOLDEN_SCENARIOS=${scenarios}" ARGS --prune)
expect_in("${out}" "removed: ${scenarios}/stray.stderr\n" "the prune of a scenario directory")
file(GLOB left RELATIVE "${scenarios}" "${scenarios}/*")
list(SORT left)
if(NOT left STREQUAL "psyches.stdout;psyches.toml")
    message(FATAL_ERROR "the scenario directory holds ${left}")
endif()
# With a scenario file that cannot be read, the review changes nothing: its golden files would
# look unread.
file(WRITE "${scenarios}/broken.toml" "args = [\n")
run(2 "${GOLDEN_REVIEW}" VARS "GOLDEN_SCENARIOS=${scenarios}" ARGS --prune)
if(NOT EXISTS "${scenarios}/psyches.stdout")
    message(FATAL_ERROR "a prune with a broken scenario file removed a golden file")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
