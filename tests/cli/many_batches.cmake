# The sample's rows 40 times over (about 100,000 rows, several batches in
# flight on the tool's threads at once): the output must begin with the
# recorded result of the sample, to the byte, repeat every input row in
# order, and be the same to standard output and through -o.  The sanitizer builds run the threads under
# ThreadSanitizer here.
#
#   cmake "-DEMULATOR=<list>" -DTOOL=<program> -DSAMPLE=<csv> -DGOLDEN=<csv> -DWORK=<folder> -P many_batches.cmake
file(READ "${SAMPLE}" sample)
string(FIND "${sample}" "\n" header_end)
math(EXPR body_start "${header_end} + 1")
string(SUBSTRING "${sample}" 0 ${body_start} header)
string(SUBSTRING "${sample}" ${body_start} -1 body)
string(REPEAT "${body}" 40 rows)
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/repeated.csv" "${header}${rows}")

set(arguments --filter SuperSmoother:20 --filter Highpass:48)
execute_process(COMMAND ${EMULATOR} ${TOOL} ${arguments} "${WORK}/repeated.csv"
    OUTPUT_VARIABLE to_stdout ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TOOL} failed (${status}): ${errors}")
endif()
execute_process(COMMAND ${EMULATOR} ${TOOL} ${arguments} -o "${WORK}/repeated-out.csv" "${WORK}/repeated.csv"
    ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TOOL} -o failed (${status}): ${errors}")
endif()
file(READ "${WORK}/repeated-out.csv" to_file)
if(NOT to_stdout STREQUAL to_file)
    message(FATAL_ERROR "${TOOL}: standard output and -o differ")
endif()
file(READ "${GOLDEN}" golden)
string(FIND "${to_stdout}" "${golden}" at)
if(NOT at EQUAL 0)
    message(FATAL_ERROR "${TOOL}: the first ${SAMPLE} rows of the repeated file differ from ${GOLDEN}")
endif()
# Without its two filter fields, each line is the input's, in the input's order.
string(REGEX REPLACE ",[^,\n]*,[^,\n]*\n" "\n" input_fields "${to_stdout}")
if(NOT input_fields STREQUAL "${header}${rows}")
    message(FATAL_ERROR "${TOOL}: the rows do not come out as they went in, in order")
endif()
string(REGEX MATCHALL "\n" lines "${to_stdout}")
list(LENGTH lines count)
message(STATUS "${TOOL}: ${count} lines, identical both ways, beginning with the recorded result")
