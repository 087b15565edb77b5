# Builds the two Debian packages and checks them as a user's machine meets them: golden-live holds
# the programs stripped, the bundled quorl out of the PATH and the golden files; the runner's
# development files are in libgolden-runner-dev alone; lintian finds nothing but the explained
# override; installed (into a scratch root) over a quorl of the user's own, golden-live leaves it
# as it was, its manual is whole where its manual page says, and the installed golden_live passes
# all its tests.
# Needs CONFIG, WORK_DIR, CPACK, DPKG_DEB, DPKG, LINTIAN, READELF, GZIP and LINKS (the script
# that checks the manual's links).
cmake_minimum_required(VERSION 3.25)

function(run what)
    execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE err
        RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${what} failed (${status}):\n${out}${err}")
    endif()
    set(output "${out}${err}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
run("cpack" "${CPACK}" -G DEB --config "${CONFIG}" -B "${WORK_DIR}")
file(GLOB programs "${WORK_DIR}/golden-live_*.deb")
file(GLOB development "${WORK_DIR}/libgolden-runner-dev_*.deb")
list(LENGTH programs programs_count)
list(LENGTH development development_count)
if(NOT programs_count EQUAL 1 OR NOT development_count EQUAL 1)
    message(FATAL_ERROR "expected one package of each kind, found: ${programs} ${development}")
endif()

run("listing golden-live" "${DPKG_DEB}" --contents ${programs})
set(contents "${output}")
# Only a statically linked tool has a lintian override to explain it.
set(override_file "")
if(STATIC_TOOL)
    set(override_file ./usr/share/lintian/overrides/golden-live)
endif()
foreach(path IN ITEMS
        ./usr/bin/golden_live
        ./usr/bin/golden_review
        ./usr/lib/golden-live/quorl
        ./usr/share/golden_live/golden/live/list_empty.stdout
        ./usr/share/golden_live/golden/live/list_empty.exitcode
        ./usr/share/doc/golden-live/copyright
        ./usr/share/doc/golden-live/changelog.gz
        ./usr/share/doc/golden-live/README.md
        ./usr/share/doc/golden-live/docs/running.md
        ./usr/share/man/man1/golden_live.1.gz
        ./usr/share/man/man1/golden_review.1.gz
        ${override_file})
    if(NOT contents MATCHES " ${path}\n")
        message(FATAL_ERROR "golden-live lacks ${path}:\n${contents}")
    endif()
endforeach()
if(contents MATCHES " ./usr/bin/quorl\n" OR contents MATCHES "/include/|\\.a\n|/cmake/")
    message(FATAL_ERROR "golden-live holds what it must not:\n${contents}")
endif()
run("reading golden-live's Depends" "${DPKG_DEB}" --field ${programs} Depends)
if(NOT output MATCHES "libc6")
    message(FATAL_ERROR "golden-live declares no dependency on the C library: ${output}")
endif()

run("listing libgolden-runner-dev" "${DPKG_DEB}" --contents ${development})
set(contents "${output}")
foreach(pattern IN ITEMS
        " ./usr/include/runner/main.hpp\n"
        " ./usr/lib/[^ ]*librunner_core.a\n"
        " ./usr/lib/[^ ]*cmake/golden_runner/golden_runner-config.cmake\n"
        " ./usr/lib/[^ ]*cmake/golden_runner/RunnerDiscoverTests.cmake\n"
        " ./usr/share/doc/libgolden-runner-dev/copyright\n"
        " ./usr/share/doc/libgolden-runner-dev/docs/runner.md\n")
    if(NOT contents MATCHES "${pattern}")
        message(FATAL_ERROR "libgolden-runner-dev lacks ${pattern}:\n${contents}")
    endif()
endforeach()
if(contents MATCHES "/bin/")
    message(FATAL_ERROR "libgolden-runner-dev holds programs:\n${contents}")
endif()

# lintian's errors and warnings fail the check; the one override it applies is the static link,
# with its explanation. (Shown overrides make lintian's status non-zero: its output decides.)
execute_process(COMMAND "${LINTIAN}" --show-overrides ${programs} ${development}
    OUTPUT_VARIABLE output ERROR_VARIABLE err)
string(REGEX MATCHALL "(^|\n)[EW]: [^\n]*" complaints "${output}")
if(complaints)
    message(FATAL_ERROR "lintian complains:\n${output}${err}")
endif()
string(REGEX MATCHALL "(^|\n)O: [^\n]*" overridden "${output}")
list(TRANSFORM overridden STRIP)
if(STATIC_TOOL)
    if(NOT overridden STREQUAL "O: golden-live: statically-linked-binary [usr/lib/golden-live/quorl]"
       OR NOT output MATCHES "N: The bundled quorl is linked statically on purpose")
        message(FATAL_ERROR "lintian overrides other than the explained static link:\n${output}${err}")
    endif()
elseif(overridden)
    message(FATAL_ERROR "lintian overrides in a build whose tool is linked dynamically:\n${output}${err}")
endif()

# A scratch root with an empty package database and a quorl of the user's own in /usr/bin.
set(root "${WORK_DIR}/root")
file(MAKE_DIRECTORY "${root}/var/lib/dpkg/info" "${root}/var/lib/dpkg/updates"
     "${root}/usr/bin")
file(TOUCH "${root}/var/lib/dpkg/status" "${root}/var/lib/dpkg/available")
file(WRITE "${root}/usr/bin/quorl" "#!/bin/sh\necho the user's own quorl\n")
run("installing golden-live" "${DPKG}" --root=${root} --log=/dev/null --force-not-root
    --force-depends --force-script-chrootless -i ${programs})
file(READ "${root}/usr/bin/quorl" users_quorl)
if(NOT users_quorl STREQUAL "#!/bin/sh\necho the user's own quorl\n")
    message(FATAL_ERROR "installing golden-live changed /usr/bin/quorl:\n${users_quorl}")
endif()
# The manual page names the installed manual, whose every link reaches its page there.
set(doc "${root}/usr/share/doc/golden-live")
run("reading the manual page" "${GZIP}" -dc "${root}/usr/share/man/man1/golden_live.1.gz")
if(NOT output MATCHES "/usr/share/doc/golden-live/docs/running\\.md")
    message(FATAL_ERROR "the manual page does not name the installed manual:\n${output}")
endif()
file(GLOB_RECURSE pages RELATIVE "${doc}" "${doc}/*.md")
run("checking the installed manual's links" "${CMAKE_COMMAND}" -DROOT=${doc} "-DPAGES=${pages}"
    -P "${LINKS}")
foreach(program IN ITEMS usr/bin/golden_live usr/bin/golden_review usr/lib/golden-live/quorl)
    run("reading ${program}'s sections" "${READELF}" --section-headers "${root}/${program}")
    if(output MATCHES "\\.debug_info")
        message(FATAL_ERROR "${program} is not stripped")
    endif()
endforeach()
run("running the installed golden_live" "${CMAKE_COMMAND}" -E env --unset=QUORL_BINARY
    "${root}/usr/bin/golden_live" --test-threads 2)
if(NOT output MATCHES "test result: ok\\. [0-9]+ passed; 0 failed")
    message(FATAL_ERROR "the installed golden_live did not pass all its tests:\n${output}")
endif()
# The installed review looks at the installed golden files, where nothing is pending.
run("listing what the installed golden_review sees" "${CMAKE_COMMAND}" -E env --unset=GOLDEN_DIR
    "${root}/usr/bin/golden_review" --list)
if(NOT output MATCHES "^nothing pending\n")
    message(FATAL_ERROR "the installed golden_review saw pending files:\n${output}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
