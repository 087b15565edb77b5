# runner_utf8_manifest(<target>): embeds utf8.manifest (beside this file) in a Windows program;
# elsewhere it does nothing. It makes UTF-8 the program's ANSI code page where Windows honours
# that (version 1903 on) and lets it take paths past 260 characters where the system allows them.
# A second line of defence only: runner::main reads the command line as UTF-8 without it, and
# the runner reaches the system through its wide calls. On Windows the project must enable the
# RC language (`enable_language(RC)`), which compiles the manifest into the program.
function(runner_utf8_manifest target)
    if(NOT WIN32)
        return()
    endif()
    if(NOT TARGET ${target})
        message(FATAL_ERROR "runner_utf8_manifest: ${target} is not a target")
    endif()
    if(NOT CMAKE_RC_COMPILER_LOADED)
        message(FATAL_ERROR "runner_utf8_manifest: the project must enable the RC language "
                            "(enable_language(RC)) to embed the manifest in ${target}")
    endif()
    # 1 is the manifest a program is started with, 24 the resource type of manifests.
    set(rc "${CMAKE_BINARY_DIR}/runner_utf8_manifest.rc")
    file(CONFIGURE OUTPUT "${rc}"
         CONTENT "1 24 \"${CMAKE_CURRENT_FUNCTION_LIST_DIR}/utf8.manifest\"\n")
    target_sources(${target} PRIVATE "${rc}")
endfunction()
