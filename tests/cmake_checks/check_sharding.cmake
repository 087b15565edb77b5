# Three shards of golden_live, as three CI machines would run them: each passes, confirms that
# it shards, and writes a JUnit document valid against the schema; together they run every test
# exactly once, and the documents merge into one that is valid as well. Bad shard values stop the
# run with status 101.
# Needs GOLDEN_LIVE, SCHEMA, MERGE (scripts/junit-merge) and WORK_DIR; EMULATOR (a list, may be empty) runs a cross-built
# GOLDEN_LIVE.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(golden_live ${EMULATOR} "${GOLDEN_LIVE}")

execute_process(COMMAND ${golden_live} --list --format terse
    OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "golden_live --list failed (${status})")
endif()
string(REGEX REPLACE ": test\n" ";" all_tests "${listing}")
list(REMOVE_ITEM all_tests "")
list(LENGTH all_tests total)

set(run_tests "")
foreach(index RANGE 2)
    set(report "${WORK_DIR}/shard_${index}.xml")
    set(status_file "${WORK_DIR}/status_${index}")
    execute_process(
        COMMAND "${CMAKE_COMMAND}" -E env TEST_TOTAL_SHARDS=3 TEST_SHARD_INDEX=${index}
                "XML_OUTPUT_FILE=${report}" "TEST_SHARD_STATUS_FILE=${status_file}"
                ${golden_live} --format terse
        OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "shard ${index} failed (${status}):\n${out}${err}")
    endif()
    if(NOT EXISTS "${status_file}")
        message(FATAL_ERROR "shard ${index} did not create TEST_SHARD_STATUS_FILE")
    endif()
    execute_process(COMMAND xmllint --noout --schema "${SCHEMA}" "${report}"
        OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "the report of shard ${index} is not valid:\n${out}${err}")
    endif()
    file(READ "${report}" document)
    string(REGEX MATCHALL "<testcase classname=\"integration\" name=\"[^\"]+\"" cases "${document}")
    list(LENGTH cases count)
    if(count EQUAL 0)
        message(FATAL_ERROR "shard ${index} ran no test:\n${document}")
    endif()
    foreach(case IN LISTS cases)
        string(REGEX REPLACE ".* name=\"([^\"]+)\"" "\\1" name "${case}")
        if(name IN_LIST run_tests)
            message(FATAL_ERROR "${name} ran in two shards")
        endif()
        list(APPEND run_tests "${name}")
    endforeach()
endforeach()

list(SORT run_tests)
list(SORT all_tests)
if(NOT run_tests STREQUAL all_tests)
    message(FATAL_ERROR "the shards ran\n  ${run_tests}\nnot the ${total} tests\n  ${all_tests}")
endif()

# Merged, the three documents are one document that is valid too and names every test once.
execute_process(COMMAND "${MERGE}" "${WORK_DIR}/shard_0.xml" "${WORK_DIR}/shard_1.xml"
                        "${WORK_DIR}/shard_2.xml"
    OUTPUT_FILE "${WORK_DIR}/merged.xml" ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "merging the shards' documents failed (${status}):\n${err}")
endif()
execute_process(COMMAND xmllint --noout --schema "${SCHEMA}" "${WORK_DIR}/merged.xml"
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the merged document is not valid:\n${out}${err}")
endif()
file(READ "${WORK_DIR}/merged.xml" merged)
string(REGEX MATCHALL "<testcase " merged_cases "${merged}")
list(LENGTH merged_cases merged_count)
if(NOT merged_count EQUAL total OR NOT merged MATCHES "^<[?]xml[^>]*><testsuites tests=\"${total}\"")
    message(FATAL_ERROR "the merged document does not hold the ${total} tests:\n${merged}")
endif()

# The CI example of docs/ci-and-engines.md, as it runs in a fresh checkout: no reports directory yet.
file(MAKE_DIRECTORY "${WORK_DIR}/checkout")
execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env TEST_TOTAL_SHARDS=3 TEST_SHARD_INDEX=0
            XML_OUTPUT_FILE=reports/golden_live-0.xml ${golden_live}
    WORKING_DIRECTORY "${WORK_DIR}/checkout"
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT EXISTS "${WORK_DIR}/checkout/reports/golden_live-0.xml")
    message(FATAL_ERROR "the CI example of docs/ci-and-engines.md failed (${status}):\n${out}${err}")
endif()

foreach(bad IN ITEMS "3;3" "3;x" "0;0" "three;0")
    list(GET bad 0 shards)
    list(GET bad 1 index)
    execute_process(
        COMMAND "${CMAKE_COMMAND}" -E env TEST_TOTAL_SHARDS=${shards} TEST_SHARD_INDEX=${index}
                ${golden_live}
        OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
    if(NOT status EQUAL 101 OR NOT err MATCHES "TEST_(TOTAL_SHARDS|SHARD_INDEX) is `")
        message(FATAL_ERROR
            "TEST_TOTAL_SHARDS=${shards} TEST_SHARD_INDEX=${index} gave ${status}:\n${out}${err}")
    endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
