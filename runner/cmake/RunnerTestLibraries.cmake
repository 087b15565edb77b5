# runner_link_test_library(<program> <library>...): links into <program> static libraries whose
# RUNNER_TEST declarations it runs. A linker takes from a static library only the object files the
# program refers to, and nothing refers to a file that only declares tests: without this, its tests
# are silently absent. Each library is linked whole.
function(runner_link_test_library program)
    foreach(library IN LISTS ARGN)
        target_link_libraries(${program} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${library}>")
    endforeach()
endfunction()
