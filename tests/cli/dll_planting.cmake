# twopole.exe alone in a folder, run from a folder that holds a planted
# twopole_stream.dll: the planted module is never loaded (its DllMain would
# leave a marker file), and the error names the places looked in and
# --library.  Then, as a control that the planted module does leave its
# marker when loaded, --library names it on purpose.
#
#   cmake "-DEMULATOR=<list>" -DTOOL=<twopole.exe> -DPLANTED=<dll> -DINPUT=<csv> -DWORK=<folder>
#         -P dll_planting.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/program" "${WORK}/downloads")
file(COPY "${TOOL}" DESTINATION "${WORK}/program")
get_filename_component(program "${TOOL}" NAME)
file(COPY_FILE "${PLANTED}" "${WORK}/downloads/twopole_stream.dll")
file(COPY_FILE "${INPUT}" "${WORK}/downloads/prices.csv")
set(marker "${WORK}/downloads/planted-module-ran.txt")

execute_process(COMMAND ${EMULATOR} "${WORK}/program/${program}" --filter SuperSmoother:20 prices.csv
    WORKING_DIRECTORY "${WORK}/downloads" OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
if(EXISTS "${marker}")
    message(FATAL_ERROR "the tool loaded the planted twopole_stream.dll from the current folder: ${errors}")
endif()
if(NOT status EQUAL 1 OR NOT errors MATCHES "looked for it in:.*program.twopole_stream.dll.*lib.twopole_stream.dll"
   OR NOT errors MATCHES "--library")
    message(FATAL_ERROR "expected status 1 and the places looked in, got ${status}: ${errors}")
endif()
if(NOT output STREQUAL "")
    message(FATAL_ERROR "the tool wrote output without its module: ${output}")
endif()

execute_process(COMMAND ${EMULATOR} "${WORK}/program/${program}" --library twopole_stream.dll
                        --filter SuperSmoother:20 prices.csv
    WORKING_DIRECTORY "${WORK}/downloads" OUTPUT_VARIABLE output ERROR_VARIABLE control RESULT_VARIABLE status)
if(NOT EXISTS "${marker}" OR NOT status EQUAL 1 OR NOT control MATCHES "does not export")
    message(FATAL_ERROR "control: --library naming the planted module should load it (status ${status}): ${control}")
endif()
message(STATUS "the planted module stayed unloaded: ${errors}")
