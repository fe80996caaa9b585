# Runs platform-coefficients-dump on this platform and checks the column for
# it in the table of docs/numbers.md (the page given as README):
#
#   cmake "-DEMULATOR=<emulator;args>" -DDUMP=<program> "-DDUMP_ARGUMENTS=<args>"
#         -DPYTHON=<python3> -DSCRIPT=<make_table.py> -DREADME=<docs/numbers.md>
#         -DCOLUMN=<heading> -DOUTPUT=<dump file> -P check_readme_table.cmake
execute_process(COMMAND ${EMULATOR} "${DUMP}" ${DUMP_ARGUMENTS}
                OUTPUT_FILE "${OUTPUT}" RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${DUMP} ${DUMP_ARGUMENTS} failed (${status}): ${errors}")
endif()
# Wine's console writes CRLF line ends; the dump's lines are the same without.
file(READ "${OUTPUT}" text)
string(REPLACE "\r\n" "\n" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
execute_process(COMMAND "${PYTHON}" "${SCRIPT}" --platform "${COLUMN}=${OUTPUT}" --check "${README}"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the column \"${COLUMN}\" of ${README} is not what this platform gives")
endif()
