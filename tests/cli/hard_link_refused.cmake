# -o naming a file with a second hard link: refused with status 1 (an output fault), and both
# names keep the old content (replacing the file would cut the other name
# off).  Run for the Windows builds too, where the C runtime's stat cannot
# count links.
#
#   cmake "-DEMULATOR=<list>" -DTOOL=<program> -DINPUT=<csv> -DWORK=<folder> -P hard_link_refused.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/first.csv" "old\n")
file(CREATE_LINK "${WORK}/first.csv" "${WORK}/second.csv" RESULT linked)
if(NOT linked EQUAL 0)
    message(FATAL_ERROR "cannot make a hard link in ${WORK}: ${linked}")
endif()
execute_process(COMMAND ${EMULATOR} ${TOOL} --filter Highpass:48 -o "${WORK}/first.csv" "${INPUT}"
    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 1 OR NOT errors MATCHES "first.csv: the file has 2 hard links")
    message(FATAL_ERROR "${TOOL}: expected a refusal with status 1, got ${status}: ${errors}")
endif()
foreach(name first second)
    file(READ "${WORK}/${name}.csv" content)
    if(NOT content STREQUAL "old\n")
        message(FATAL_ERROR "${TOOL}: ${name}.csv changed")
    endif()
endforeach()
file(GLOB names RELATIVE "${WORK}" "${WORK}/*" "${WORK}/.*")
if(NOT names STREQUAL "first.csv;second.csv")
    message(FATAL_ERROR "${TOOL}: left ${names}")
endif()
message(STATUS "${TOOL}: refused the hard-linked file: ${errors}")
