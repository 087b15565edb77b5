# An installed golden_live, run from the build machine's drive and from another one, uses the
# tool and the golden files installed beside it: never those of the build, whatever the current
# drive. Under wine the build is on Z: and the installation goes to C:, at a name that is not
# ASCII. Needs BUILD_DIR, COPY_DIR (on another drive than the build), WORK_DIR, EMULATOR.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${COPY_DIR}" "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${COPY_DIR}"
                        --component programs
    OUTPUT_QUIET ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "installing failed (${status}):\n${errors}")
endif()
set(program "${COPY_DIR}/bin/golden_live.exe")

# Runs the installed copy from `dir` with `args`; sets `status` and `output` in the caller.
function(run_from dir)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=QUORL_BINARY ${EMULATOR}
                            "${program}" --color never ${ARGN}
        WORKING_DIRECTORY "${dir}"
        OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE result)
    set(status "${result}" PARENT_SCOPE)
    set(output "${out}${err}" PARENT_SCOPE)
endfunction()

set(dirs "${WORK_DIR}" "${COPY_DIR}")
foreach(dir IN LISTS dirs)
    run_from("${dir}" --test-threads 4)
    if(NOT status EQUAL 0 OR NOT output MATCHES "test result: ok\\. [0-9]+ passed; 0 failed")
        message(FATAL_ERROR "the installed golden_live run from ${dir} failed (${status}):\n${output}")
    endif()
endforeach()

# A golden file changed in the installation fails its test, while the project holds the original.
file(WRITE "${COPY_DIR}/share/golden_live/golden/live/list_empty.exitcode" "7\n")
foreach(dir IN LISTS dirs)
    run_from("${dir}" --exact golden_list_empty)
    if(NOT status EQUAL 101 OR NOT output MATCHES "exit code mismatch for list_empty")
        message(FATAL_ERROR "run from ${dir}, golden_live read golden files other than the "
                            "installed ones (${status}):\n${output}")
    endif()
endforeach()

# Without its installed tool it runs no other: the failure names the place it looked in.
file(GLOB_RECURSE tools "${COPY_DIR}/*/quorl.exe")
if(NOT tools)
    message(FATAL_ERROR "no quorl.exe was installed in ${COPY_DIR}")
endif()
file(REMOVE ${tools})
foreach(dir IN LISTS dirs)
    run_from("${dir}" --exact golden_list_empty)
    if(NOT status EQUAL 101 OR NOT output MATCHES "quorl\\.exe")
        message(FATAL_ERROR "run from ${dir}, golden_live ran a tool other than the installed "
                            "one (${status}):\n${output}")
    endif()
endforeach()
file(REMOVE_RECURSE "${COPY_DIR}" "${WORK_DIR}")
