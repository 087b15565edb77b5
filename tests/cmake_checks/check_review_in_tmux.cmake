# golden_review as a person uses it, in a real terminal: tmux runs it, send-keys answers and
# capture-pane reads the screen. A pending run against a wrapper that changes `live list` and
# another, around it, that changes pick-spec and the exit code of `live clear-psyche` leaves two
# pending files; a review stopped by Ctrl-C leaves them; a review rejects the first and accepts
# the second, with its diff in colour; then a plain run passes the accepted test and still fails
# the rejected one.
# Needs GOLDEN_LIVE, GOLDEN_REVIEW, QUORL, PROJECT_ROOT, WORK_DIR, TMUX.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK_DIR}")
set(golden "${WORK_DIR}/golden")
file(COPY "${PROJECT_ROOT}/tests/golden/live/" DESTINATION "${golden}")
file(MAKE_DIRECTORY "${WORK_DIR}/tmp")
include("${CMAKE_CURRENT_LIST_DIR}/review_wrappers.cmake")
set(clean_env --unset=CI --unset=GOLDEN_DETAILS --unset=GOLDEN_UPDATE --unset=GOLDEN_KEEP_SANDBOX
    --unset=GOLDEN_SCENARIOS
    --unset=GOLDEN_TEST_THREADS "GOLDEN_DIR=${golden}" "TMPDIR=${WORK_DIR}/tmp"
    "QUORL_BINARY=${WORK_DIR}/pick_quorl")

execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${clean_env} GOLDEN_UPDATE=pending
                        "${GOLDEN_LIVE}"
    OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE status)
file(GLOB pending RELATIVE "${golden}" "${golden}/*.pending")
if(NOT status EQUAL 101 OR NOT pending STREQUAL
                               "clear_psyche_none.exitcode.pending;list_empty.stdout.pending")
    message(FATAL_ERROR "the pending run ended with ${status} and left: ${pending}")
endif()

# A server of its own, on a socket in the work directory, so that no other tmux session is
# touched; ended whatever happens.
set(socket "${WORK_DIR}/tmux.socket")
function(tmux)
    execute_process(COMMAND "${TMUX}" -S "${socket}" ${ARGN}
        OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE result)
    set(tmux_out "${out}${err}" PARENT_SCOPE)
    set(tmux_result "${result}" PARENT_SCOPE)
endfunction()
function(fail why)
    tmux(capture-pane -p -t review)
    tmux(kill-server)
    message(FATAL_ERROR "${why}; the screen:\n${tmux_out}")
endfunction()
# Waits until the screen shows `text`; the screen in `screen`.
function(wait_for text)
    foreach(i RANGE 100)
        tmux(capture-pane -p -J -S -200 -t review)
        string(FIND "${tmux_out}" "${text}" at)
        if(NOT at EQUAL -1)
            set(screen "${tmux_out}" PARENT_SCOPE)
            return()
        endif()
        execute_process(COMMAND "${CMAKE_COMMAND}" -E sleep 0.1)
    endforeach()
    fail("the screen never showed `${text}`")
endfunction()

# The terminal's command, in a file: a list of CMake's would split it at each semicolon.
list(JOIN clean_env " " env_words)
# The shell outlives a Ctrl-C to say how the review ended; its trap is not inherited, so the
# review gets the signal as a person's would.
file(WRITE "${WORK_DIR}/review.sh"
     "trap : INT\n"
     "cd '${WORK_DIR}' && '${CMAKE_COMMAND}' -E env ${env_words} TERM=xterm '${GOLDEN_REVIEW}'\n"
     "echo \"review ended: $?\"\nsleep 60\n")
function(start_review)
    tmux(new-session -d -s review -x 160 -y 60 "sh '${WORK_DIR}/review.sh'")
    if(NOT tmux_result EQUAL 0)
        message(FATAL_ERROR "tmux could not start a session (${tmux_result})")
    endif()
endfunction()

# Stopped with Ctrl-C at its first question, the review ends by the signal and leaves both files
# pending.
start_review()
wait_for("accept, reject, skip or quit? [a/r/s/q]")
tmux(send-keys -t review C-c)
wait_for("review ended: 130")
tmux(kill-session -t review)
file(GLOB pending RELATIVE "${golden}" "${golden}/*.pending")
if(NOT pending STREQUAL "clear_psyche_none.exitcode.pending;list_empty.stdout.pending")
    message(FATAL_ERROR "a review stopped at its question left: ${pending}")
endif()

start_review()

wait_for("accept, reject, skip or quit? [a/r/s/q]")
foreach(part "[1/2] golden file: ${golden}/clear_psyche_none.exitcode"
             "  test: golden_clear_psyche_none" "-0" "+3")
    string(FIND "${screen}" "${part}" at)
    if(at EQUAL -1)
        fail("the first pending file is not shown with `${part}`")
    endif()
endforeach()
tmux(send-keys -t review "x" Enter)
wait_for("please answer a, r, s or q")
tmux(send-keys -t review "r" Enter)
wait_for("[2/2] golden file: ${golden}/list_empty.stdout")
wait_for("+agents: none")
# On a terminal the diff is in colour.
tmux(capture-pane -p -e -t review)
string(ASCII 27 escape)
string(FIND "${tmux_out}" "${escape}[" at)
if(at EQUAL -1)
    fail("the diff has no colour on a terminal")
endif()
tmux(send-keys -t review "a" Enter)
wait_for("review ended: 0")
foreach(part "rejected: ${golden}/clear_psyche_none.exitcode.pending"
             "accepted: ${golden}/list_empty.stdout" "nothing left pending")
    string(FIND "${screen}" "${part}" at)
    if(at EQUAL -1)
        fail("the review did not say `${part}`")
    endif()
endforeach()
tmux(kill-server)

file(GLOB pending "${golden}/*.pending")
if(pending)
    message(FATAL_ERROR "the review left ${pending}")
endif()
# With the same wrappers, the accepted test passes and the rejected one still fails.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${clean_env} "${GOLDEN_LIVE}" golden_
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL 101 OR NOT out MATCHES "test golden_list_empty \\.\\.\\. ok"
   OR NOT out MATCHES "test golden_clear_psyche_none \\.\\.\\. FAILED")
    message(FATAL_ERROR "after the review the run ended with ${status}:\n${out}${err}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
