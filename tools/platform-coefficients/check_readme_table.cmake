# Runs platform-coefficients-dump on this platform and checks the platform
# table's column (or note) for it:
#
#   cmake "-DEMULATOR=<runner;args>" -DDUMP=<program> "-DDUMP_ARGUMENTS=<args>"
#         -DPYTHON=<python3> -DSCRIPT=<make_table.py> -DPAGE=<project folder or page>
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
execute_process(COMMAND "${PYTHON}" "${SCRIPT}" --platform "${COLUMN}=${OUTPUT}" --check "${PAGE}"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the platform table's column \"${COLUMN}\" is not what this platform gives")
endif()
