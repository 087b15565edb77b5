# Holds the environment table of the reference page to the GOLDEN_… variables golden_live reads:
# every name its sources read (its own by their whole name, the runner's as the suffix it puts
# after the program's prefix) is in exactly one row of the table, and every GOLDEN_… name a row
# gives is read.
# Needs SOURCE_LIST (golden_live's sources, one a line), SOURCE_DIR, RUNNER_DIR, PREFIX,
# REFERENCE and WORK_DIR. PLANT names a variable written into one more source first: the check
# must then fail, which shows that it reads what a source reads.
cmake_minimum_required(VERSION 3.25)

# The list names sources relative to SOURCE_DIR, and generated ones (a manifest) by their whole
# path; only C++ reads variables.
file(STRINGS "${SOURCE_LIST}" listed)
set(sources "")
foreach(source IN LISTS listed)
    if(source MATCHES "\\.(cpp|hpp)$")
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${SOURCE_DIR}")
        list(APPEND sources "${source}")
    endif()
endforeach()
file(GLOB_RECURSE runner_sources "${RUNNER_DIR}/src/*.cpp" "${RUNNER_DIR}/src/*.hpp"
     "${RUNNER_DIR}/include/*.hpp")
if(PLANT)
    file(WRITE "${WORK_DIR}/planted.cpp"
         "constexpr std::string_view kPlanted = \"${PLANT}\";\n")
    list(APPEND sources "${WORK_DIR}/planted.cpp")
endif()

set(read "")
foreach(source IN LISTS sources runner_sources)
    file(READ "${source}" text)
    # golden_live's own variables, named whole.
    string(REGEX MATCHALL "\"GOLDEN_[A-Z0-9_]+\"" names "${text}")
    list(TRANSFORM names REPLACE "\"" "")
    list(APPEND read ${names})
    # The runner's, named by the suffix after the prefix the program gives.
    string(REGEX MATCHALL "prefix\\) \\+ \"[A-Z0-9_]+\"" suffixes "${text}")
    list(TRANSFORM suffixes REPLACE "^prefix\\) \\+ \"([A-Z0-9_]+)\"$" "${PREFIX}\\1")
    list(APPEND read ${suffixes})
endforeach()
list(REMOVE_DUPLICATES read)
list(LENGTH read read_count)
if(read_count LESS 10)
    message(FATAL_ERROR "found only ${read_count} variables in the sources (${read}): "
                        "the ways the sources name them have changed")
endif()

# The first cell of each table row names the variables that row documents.
file(STRINGS "${REFERENCE}" rows REGEX "^\\| `")
set(documented "")
foreach(row IN LISTS rows)
    string(REGEX REPLACE "^\\| ([^|]*) \\|.*" "\\1" cell "${row}")
    string(REGEX MATCHALL "`GOLDEN_[A-Z0-9_]+`" names "${cell}")
    list(TRANSFORM names REPLACE "`" "")
    list(APPEND documented ${names})
endforeach()

set(faults "")
foreach(name IN LISTS read)
    set(rows_of_name ${documented})
    list(FILTER rows_of_name INCLUDE REGEX "^${name}$")
    list(LENGTH rows_of_name count)
    if(count EQUAL 0)
        string(APPEND faults "${name} is read by golden_live but not in the table of ${REFERENCE}\n")
    elseif(count GREATER 1)
        string(APPEND faults "${name} has ${count} rows in the table of ${REFERENCE}\n")
    endif()
endforeach()
foreach(name IN LISTS documented)
    if(NOT name IN_LIST read)
        string(APPEND faults "${name} is in the table of ${REFERENCE} but golden_live reads no such variable\n")
    endif()
endforeach()
if(faults)
    message(FATAL_ERROR "${faults}")
endif()
message(STATUS "${read_count} variables read, each in one row of the reference: ${read}")
