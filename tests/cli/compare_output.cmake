# Runs the tool on a file and compares its standard output, byte for byte,
# with a recorded result.  Works for a cross-compiled tool too: EMULATOR is
# the command that runs it (Wine, for the Windows builds).
#
#   cmake "-DEMULATOR=<list>" -DTOOL=<program> "-DARGUMENTS=<list>" -DEXPECTED=<file> -P compare_output.cmake
execute_process(COMMAND ${EMULATOR} ${TOOL} ${ARGUMENTS}
    OUTPUT_VARIABLE actual ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TOOL} failed (${status}): ${errors}")
endif()
file(READ "${EXPECTED}" expected)
if(NOT actual STREQUAL expected)
    get_filename_component(name "${EXPECTED}" NAME)
    file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/actual-${name}" "${actual}")
    message(FATAL_ERROR "${TOOL} ${ARGUMENTS}: output differs from ${EXPECTED} (written to actual-${name})")
endif()
message(STATUS "${TOOL}: output identical to ${EXPECTED}")
