# Unpacks the Windows archive and checks that it holds exactly what a user
# needs, and that both DLLs are the right kind and export the right table.
#
#   cmake -DARCHIVE=<zip> -DSOURCE_DIR=<source tree> -DWINE_PREFIX=<folder> -P check_windows_archive.cmake
get_filename_component(ARCHIVE "${ARCHIVE}" ABSOLUTE)
get_filename_component(name "${ARCHIVE}" NAME)
string(REGEX REPLACE "\\.zip$" "" name "${name}")
set(work "${ARCHIVE}.unpacked")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf "${ARCHIVE}" WORKING_DIRECTORY "${work}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARCHIVE}: cannot unpack")
endif()

file(GLOB_RECURSE found RELATIVE "${work}" "${work}/*")
list(SORT found)
set(expected
    ${name}/LICENSE ${name}/README.md ${name}/include/twopole.h
    ${name}/x64/libtwopole.dll.a ${name}/x64/twopole.dll ${name}/x64/twopole.lib
    ${name}/x86/libtwopole.dll.a ${name}/x86/twopole.dll ${name}/x86/twopole.lib)
list(SORT expected)
if(NOT found STREQUAL expected)
    message(FATAL_ERROR "${ARCHIVE} holds:\n  ${found}\nbut should hold exactly:\n  ${expected}")
endif()

foreach(file IN ITEMS include/twopole.h README.md LICENSE)
    file(SHA256 "${work}/${name}/${file}" packed)
    file(SHA256 "${SOURCE_DIR}/${file}" source)
    if(NOT packed STREQUAL source)
        message(FATAL_ERROR "${ARCHIVE}: ${file} differs from the source tree's")
    endif()
endforeach()

foreach(pair IN ITEMS "x86;i386;i686" "x64;x86-64;x86_64")
    list(GET pair 0 folder)
    list(GET pair 1 machine)
    list(GET pair 2 triplet)
    execute_process(COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${triplet}-w64-mingw32-objdump
                            -DDLL=${work}/${name}/${folder}/twopole.dll -DMACHINE=${machine}
                            -P ${CMAKE_CURRENT_LIST_DIR}/check_pe_tables.cmake
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${ARCHIVE}: ${folder}/twopole.dll fails its checks")
    endif()
endforeach()
# A user's program linked against the 32-bit import library with the
# README's MinGW command line, run under Wine beside the DLL.
file(COPY "${SOURCE_DIR}/tests/install/consumer/app.c" "${work}/${name}/x86/twopole.dll"
     DESTINATION "${work}/${name}")
execute_process(COMMAND i686-w64-mingw32-gcc -I include app.c -L x86 -ltwopole -o app.exe
                WORKING_DIRECTORY "${work}/${name}" RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARCHIVE}: a program does not link against x86/libtwopole.dll.a: ${errors}")
endif()
execute_process(COMMAND "${SOURCE_DIR}/scripts/wine-run" --prefix "${WINE_PREFIX}" app.exe
                WORKING_DIRECTORY "${work}/${name}" OUTPUT_VARIABLE output RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT output MATCHES "^last close")
    message(FATAL_ERROR "${ARCHIVE}: the linked program does not run with x86/twopole.dll: ${output}")
endif()

file(REMOVE_RECURSE "${work}")
message(STATUS "${ARCHIVE}: complete")
