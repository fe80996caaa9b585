# Checks that a shared object defines exactly its documented names as
# dynamic symbols (by default the two routines).  Run as:
#   cmake -DNM=<nm> -DLIBRARY=<file> [-DEXPECTED=<name;name...>] -P check_exports.cmake
if(NOT DEFINED EXPECTED)
    set(EXPECTED Highpass SuperSmoother)
endif()
list(SORT EXPECTED)
execute_process(COMMAND "${NM}" -D --defined-only "${LIBRARY}"
    OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${LIBRARY}: ${errors}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(names)
foreach(line IN LISTS lines)
    string(REGEX REPLACE "^.* ([^ ]+)$" "\\1" name "${line}")
    list(APPEND names "${name}")
endforeach()
list(SORT names)
if(NOT names STREQUAL EXPECTED)
    message(FATAL_ERROR "${LIBRARY} must define exactly ${EXPECTED}, but defines:\n${listing}")
endif()
message(STATUS "${LIBRARY} defines exactly: ${names}")
