# Runs the tool on a file and compares its output, byte for byte, with a
# recorded result.  Works for a cross-compiled tool too: EMULATOR is the
# command that runs it (Wine, for the Windows builds).
#
#   cmake "-DEMULATOR=<list>" -DTOOL=<program> "-DARGUMENTS=<list>" -DEXPECTED=<file>
#         [-DOUTPUT_FILE=<file>] [-DEXPECTED_STATUS=<n> -DEXPECTED_ERROR=<regex>] -P compare_output.cmake
#
# With OUTPUT_FILE the tool writes there with -o (a previous file is put in
# place first); with EXPECTED_STATUS it must fail with that status and a
# message matching EXPECTED_ERROR, and leave OUTPUT_FILE as it was.
set(previous "a previous result\n")
set(output_arguments)
if(DEFINED OUTPUT_FILE)
    file(WRITE "${OUTPUT_FILE}" "${previous}")
    set(output_arguments -o "${OUTPUT_FILE}")
endif()
execute_process(COMMAND ${EMULATOR} ${TOOL} ${output_arguments} ${ARGUMENTS}
    OUTPUT_VARIABLE actual ERROR_VARIABLE errors RESULT_VARIABLE status)

if(DEFINED EXPECTED_STATUS)
    if(NOT status EQUAL EXPECTED_STATUS OR NOT errors MATCHES "${EXPECTED_ERROR}")
        message(FATAL_ERROR "${TOOL} ${ARGUMENTS}: expected status ${EXPECTED_STATUS} and an error matching "
                            "\"${EXPECTED_ERROR}\", got ${status}: ${errors}")
    endif()
    if(DEFINED OUTPUT_FILE)
        file(READ "${OUTPUT_FILE}" kept)
        if(NOT kept STREQUAL previous)
            message(FATAL_ERROR "${TOOL}: a failed run changed ${OUTPUT_FILE}")
        endif()
        get_filename_component(folder "${OUTPUT_FILE}" DIRECTORY)
        file(GLOB leftovers "${folder}/.*.tmp-*")
        if(leftovers)
            message(FATAL_ERROR "${TOOL}: a failed run left ${leftovers}")
        endif()
    endif()
    message(STATUS "${TOOL}: failed as expected: ${errors}")
    return()
endif()

if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TOOL} failed (${status}): ${errors}")
endif()
if(DEFINED OUTPUT_FILE)
    if(NOT actual STREQUAL "")
        message(FATAL_ERROR "${TOOL} -o ${OUTPUT_FILE}: wrote to standard output too")
    endif()
    file(READ "${OUTPUT_FILE}" actual)
endif()
file(READ "${EXPECTED}" expected)
if(NOT actual STREQUAL expected)
    get_filename_component(name "${EXPECTED}" NAME)
    file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/actual-${name}" "${actual}")
    message(FATAL_ERROR "${TOOL} ${ARGUMENTS}: output differs from ${EXPECTED} (written to actual-${name})")
endif()
message(STATUS "${TOOL}: output identical to ${EXPECTED}")
