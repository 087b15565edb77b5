# golden_utf8_manifest(TARGET): embeds cmake/utf8.manifest in a Windows program. It makes UTF-8
# the program's ANSI code page where Windows honours that (version 1903 on) and lets it take
# paths past 260 characters where the system allows them. A second line of defence only: the
# programs reach the system through its wide calls and never rely on the ANSI code page.
set(golden_utf8_manifest_rc "${CMAKE_BINARY_DIR}/utf8_manifest.rc")
# 1 is the manifest a program is started with, 24 the resource type of manifests.
file(WRITE "${golden_utf8_manifest_rc}" "1 24 \"${CMAKE_CURRENT_LIST_DIR}/utf8.manifest\"\n")

function(golden_utf8_manifest target)
    if(WIN32)
        target_sources(${target} PRIVATE "${golden_utf8_manifest_rc}")
    endif()
endfunction()
