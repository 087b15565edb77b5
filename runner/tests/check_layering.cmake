# Fails when a runner library includes a header of a library it must not depend on, or a public
# header includes one that the runner links privately. Each library may include its own headers
# and those of the libraries named after it here, so the dependencies run one way:
# core <- cli, core <- term <- report, cli + report <- driver.
# Run as: cmake -DRUNNER_SRC=<runner/src> -P check_layering.cmake
cmake_minimum_required(VERSION 3.25)
set(allowed_core core)
set(allowed_cli core cli)
set(allowed_term core term)
set(allowed_report core term report)
set(allowed_driver core cli term report driver)

set(violations "")
foreach(library IN ITEMS core cli term report driver)
    file(GLOB sources ${RUNNER_SRC}/${library}/*.cpp ${RUNNER_SRC}/${library}/*.hpp)
    foreach(source IN LISTS sources)
        file(STRINGS ${source} includes REGEX "^#include \"[a-z_]+/")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^#include \"([a-z_]+)/.*" "\\1" target "${line}")
            if(target STREQUAL "runner" OR target STREQUAL "platform")
                continue()
            endif()
            if(NOT target IN_LIST allowed_${library})
                list(APPEND violations "${source}: ${line}")
            endif()
        endforeach()
    endforeach()
endforeach()

# The runner links the platform privately: a program built on it never sees it. {fmt} is seen in
# one place only, the rendering of values, which formats a program's own types through their
# formatters.
file(GLOB public_headers ${RUNNER_SRC}/../include/runner/*.hpp)
foreach(header IN LISTS public_headers)
    file(STRINGS ${header} includes REGEX "^#include \"(core|cli|term|report|driver)/")
    foreach(line IN LISTS includes)
        list(APPEND violations "${header}: ${line} (a public header may not expose the sources)")
    endforeach()
    get_filename_component(header_name ${header} NAME)
    if(header_name STREQUAL "rendering.hpp")
        set(private_pattern "^#include [\"<]platform/")
    else()
        set(private_pattern "^#include [\"<](platform|fmt)/")
    endif()
    file(STRINGS ${header} includes REGEX "${private_pattern}")
    foreach(line IN LISTS includes)
        list(APPEND violations "${header}: ${line} (the runner links this privately)")
    endforeach()
endforeach()

if(violations)
    list(JOIN violations "\n" text)
    message(FATAL_ERROR "runner libraries included against their order:\n${text}")
endif()
