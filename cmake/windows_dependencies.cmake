# The libraries of a Windows cross build. {fmt} (header-only), nlohmann/json, CLI11, dtl and toml++ are the
# build machine's headers, which do not depend on the target; only their own folders are put on
# the include path, so no header of the build machine's C library is reached. GoogleTest is built
# for the target from the sources Debian ships.
set(GOLDEN_HOST_INCLUDE /usr/include CACHE PATH "Where the target-neutral library headers are")
set(_golden_target_include ${CMAKE_BINARY_DIR}/target-include)
file(MAKE_DIRECTORY ${_golden_target_include})
foreach(_dir IN ITEMS fmt nlohmann CLI dtl toml++)
    if(NOT EXISTS ${GOLDEN_HOST_INCLUDE}/${_dir})
        message(FATAL_ERROR "${GOLDEN_HOST_INCLUDE}/${_dir} is missing: run scripts/setup")
    endif()
    file(CREATE_LINK ${GOLDEN_HOST_INCLUDE}/${_dir} ${_golden_target_include}/${_dir} SYMBOLIC)
endforeach()

function(_golden_header_library name)
    add_library(${name} INTERFACE IMPORTED GLOBAL)
    set_target_properties(${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_golden_target_include}
                                             ${ARGN})
endfunction()
_golden_header_library(fmt::fmt INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY=1)
_golden_header_library(fmt::fmt-header-only INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY=1)
_golden_header_library(nlohmann_json::nlohmann_json)
_golden_header_library(CLI11::CLI11)
_golden_header_library(dtl::dtl)
_golden_header_library(tomlplusplus::header_only INTERFACE_COMPILE_DEFINITIONS TOML_HEADER_ONLY=1)

if(BUILD_TESTING)
    set(GOLDEN_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
    if(NOT EXISTS ${GOLDEN_GOOGLETEST_SOURCE}/CMakeLists.txt)
        message(FATAL_ERROR "${GOLDEN_GOOGLETEST_SOURCE} is missing: run scripts/setup")
    endif()
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    add_subdirectory(${GOLDEN_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    if(NOT TARGET GTest::gtest_main)
        add_library(GTest::gtest_main ALIAS gtest_main)
    endif()
endif()
