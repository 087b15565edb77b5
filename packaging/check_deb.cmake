# Builds the Debian package and checks that it holds the two programs and the golden files, and
# nothing of the runner's development files, with its dependencies declared.
# Needs CONFIG, WORK_DIR, CPACK and DPKG_DEB.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND "${CPACK}" -G DEB --config "${CONFIG}" -B "${WORK_DIR}"
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cpack failed (${status}):\n${out}${err}")
endif()
file(GLOB packages "${WORK_DIR}/*.deb")
list(LENGTH packages count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one package, found: ${packages}")
endif()

execute_process(COMMAND "${DPKG_DEB}" --contents ${packages} OUTPUT_VARIABLE contents
    RESULT_VARIABLE status)
foreach(path IN ITEMS
        ./usr/bin/golden_live
        ./usr/bin/quorl
        ./usr/share/golden_live/golden/live/list_empty.stdout
        ./usr/share/golden_live/golden/live/list_empty.exitcode)
    if(NOT contents MATCHES " ${path}\n")
        message(FATAL_ERROR "the package lacks ${path}:\n${contents}")
    endif()
endforeach()
if(contents MATCHES "/include/|/lib/")
    message(FATAL_ERROR "the package holds development files:\n${contents}")
endif()

execute_process(COMMAND "${DPKG_DEB}" --field ${packages} Depends OUTPUT_VARIABLE depends)
if(NOT depends MATCHES "libc6")
    message(FATAL_ERROR "the package declares no dependency on the C library: ${depends}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
