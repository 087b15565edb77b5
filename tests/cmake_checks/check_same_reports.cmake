# The JSON and JUnit reports of the cross-built golden_live equal those of the build machine's
# golden_live for the same runs (all passing; the tool missing), once durations and thread ids
# are set aside. Needs WINDOWS_PROGRAM, EMULATOR (a list), NATIVE_PROGRAM and WORK_DIR; prints a
# line starting "SKIP:" (the test counts as skipped) when the native program has not been built.
cmake_minimum_required(VERSION 3.20)
if(NOT EXISTS "${NATIVE_PROGRAM}")
    message("SKIP: ${NATIVE_PROGRAM} is not built; build the debug preset to compare with it")
    return()
endif()

# A report with every duration and every thread id replaced by a fixed word.
function(normalized_report format tool)
    set(env_args GOLDEN_UNSTABLE=1)
    if(tool)
        list(APPEND env_args QUORL_BINARY=${tool})
    else()
        list(APPEND env_args --unset=QUORL_BINARY)
    endif()
    foreach(side IN ITEMS native windows)
        if(side STREQUAL "native")
            set(command "${NATIVE_PROGRAM}")
        else()
            set(command ${EMULATOR} "${WINDOWS_PROGRAM}")
        endif()
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env ${env_args} ${command}
                    -Z unstable-options --format ${format} --test-threads 1
            WORKING_DIRECTORY "${WORK_DIR}"
            OUTPUT_VARIABLE report
            ERROR_QUIET
            RESULT_VARIABLE status)
        string(REGEX REPLACE "\"exec_time\": [0-9.e+-]+" "\"exec_time\": T" report "${report}")
        string(REGEX REPLACE "time=\"[0-9.]+\"" "time=\"T\"" report "${report}")
        string(REGEX REPLACE "thread '([^']*)' \\([0-9]+\\)" "thread '\\1' (ID)" report "${report}")
        set(${side}_report "${report}")
        set(${side}_status "${status}")
    endforeach()
    if(NOT native_status STREQUAL windows_status)
        message(FATAL_ERROR "${format}, tool '${tool}': exit ${native_status} on the build "
                            "machine, ${windows_status} on Windows")
    endif()
    if(NOT native_report STREQUAL windows_report)
        file(WRITE "${WORK_DIR}/${format}.native" "${native_report}")
        file(WRITE "${WORK_DIR}/${format}.windows" "${windows_report}")
        message(FATAL_ERROR "${format}, tool '${tool}': the reports differ; compare "
                            "${WORK_DIR}/${format}.native and ${WORK_DIR}/${format}.windows")
    endif()
endfunction()

file(MAKE_DIRECTORY "${WORK_DIR}")
foreach(format IN ITEMS json junit)
    normalized_report(${format} "")
    normalized_report(${format} no-such-quorl)
endforeach()
