# What both checks of a project that consumes the installed runner share: running a step that
# must succeed, and installing this build into a fresh prefix to configure and build the project
# against it. Needs BUILD_DIR, GENERATOR, CXX_COMPILER, BUILD_TYPE, EXTRA_FLAGS.

# Runs a command that must succeed; its standard output is left in `output`.
function(run what)
    execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${what} failed (${status}):\n${out}${err}")
    endif()
    set(output "${out}" PARENT_SCOPE)
endfunction()

# Installs the build into `prefix`, then configures `source` in `build` against it and builds it;
# `what` names the project in the steps' messages.
function(build_against_install what prefix source build)
    run("installing" "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")
    run("configuring the ${what}" "${CMAKE_COMMAND}" -S "${source}" -B "${build}"
        -G "${GENERATOR}" "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
        "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}" "-DCMAKE_CXX_FLAGS=${EXTRA_FLAGS}"
        "-DCMAKE_EXE_LINKER_FLAGS=${EXTRA_FLAGS}")
    run("building the ${what}" "${CMAKE_COMMAND}" --build "${build}")
endfunction()
