# Unpacks the Windows archive and checks that it holds exactly what its
# README lists, that every module is the right kind and exports the right
# table, that the README's links all resolve inside it, and that its programs run.
#
#   cmake -DARCHIVE=<zip> -DSOURCE_DIR=<source tree> -DWINE_PREFIX=<folder> -P check_windows_archive.cmake
cmake_minimum_required(VERSION 3.25)

function(fail message)
    message(FATAL_ERROR "${ARCHIVE}: ${message}")
endfunction()

get_filename_component(ARCHIVE "${ARCHIVE}" ABSOLUTE)
get_filename_component(name "${ARCHIVE}" NAME)
string(REGEX REPLACE "\\.zip$" "" name "${name}")
set(work "${ARCHIVE}.unpacked")
set(root "${work}/${name}")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf "${ARCHIVE}" WORKING_DIRECTORY "${work}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARCHIVE}: cannot unpack")
endif()

# The archive's README lists exactly what the archive holds, one file a
# line (its path first) between two marker lines.
set(readme_source "${SOURCE_DIR}/packaging/windows/README.md")
file(STRINGS "${readme_source}" lines)
set(listed "")
set(inside FALSE)
foreach(line IN LISTS lines)
    if(line MATCHES "^<!-- archive listing")
        set(inside TRUE)
    elseif(line MATCHES "^<!-- end of the archive listing")
        set(inside FALSE)
    elseif(inside AND line MATCHES "^([^ `][^ ]*)")
        list(APPEND listed "${CMAKE_MATCH_1}")
    endif()
endforeach()
if(listed STREQUAL "")
    fail("packaging/windows/README.md has no listing between its marker lines")
endif()
set(expected ${listed})
list(TRANSFORM expected PREPEND "${name}/")
list(SORT expected)
file(GLOB_RECURSE found RELATIVE "${work}" "${work}/*")
list(SORT found)
if(NOT found STREQUAL expected)
    fail("holds:\n  ${found}\nbut its README lists:\n  ${expected}")
endif()

# Every module a host needs is listed (and so packed).
foreach(folder IN ITEMS x86 x64)
    foreach(module IN ITEMS twopole twopole_stream)
        foreach(file IN ITEMS ${module}.dll ${module}.lib lib${module}.dll.a)
            list(APPEND required ${folder}/${file})
        endforeach()
    endforeach()
    list(APPEND required ${folder}/twopole.exe ${folder}/twopole_sqlite.dll)
endforeach()
list(APPEND required x86/twopole_stdcall.dll x64/twopole.duckdb_extension include/twopole.h include/twopole_stream.h include/twopole.cdef
    README.md LICENSE)
foreach(file IN LISTS required)
    if(NOT file IN_LIST listed)
        fail("${file} is not in the archive")
    endif()
endforeach()

# The README's relative links: each must be a file the archive holds.
# (Square brackets would upset CMake's lists, so the "](" is renamed first.)
file(READ "${readme_source}" readme)
string(REPLACE "](" "<link>(" readme "${readme}")
string(REGEX MATCHALL "<link>\\([^)]+\\)" links "${readme}")
foreach(link IN LISTS links)
    string(REGEX REPLACE "^<link>\\(([^)#]*).*\\)$" "\\1" target "${link}")
    if(target AND NOT target MATCHES "^[a-z]+:" AND NOT target IN_LIST listed)
        fail("its README links to ${target}, which the archive does not hold")
    endif()
endforeach()

# The copied files are the source tree's, the README its own source.
foreach(file IN LISTS listed)
    if(file MATCHES "^(x86|x64)/")
        continue()
    endif()
    set(source "${SOURCE_DIR}/${file}")
    if(file STREQUAL "README.md")
        set(source "${readme_source}")
    endif()
    file(SHA256 "${root}/${file}" packed)
    file(SHA256 "${source}" original)
    if(NOT packed STREQUAL original)
        fail("${file} differs from the source tree's")
    endif()
endforeach()

# Each module's PE tables (folder, machine, triplet, module, exports).  The
# packed modules are stripped, so the compiler's decorations (cdecl,
# stdcall) are checked in the builds, by the pe_tables tests.
set(routines "Highpass,SuperSmoother")
set(stream "TwoPoleStart,TwoPoleAdvance,TwoPolePeek,TwoPoleAdvanceMany,TwoPoleSave,TwoPoleLoad,TwoPoleStateSize,TwoPoleAdvanceColumns,TwoPoleLanes,TwoPoleWarmup")
foreach(check IN ITEMS "x86 i386 i686 twopole.dll ${routines}" "x64 x86-64 x86_64 twopole.dll ${routines}"
                       "x86 i386 i686 twopole_stream.dll ${stream}" "x64 x86-64 x86_64 twopole_stream.dll ${stream}"
                       "x86 i386 i686 twopole_stdcall.dll ${routines}"
                       "x86 i386 i686 twopole_sqlite.dll sqlite3_twopolesqlite_init"
                       "x64 x86-64 x86_64 twopole_sqlite.dll sqlite3_twopolesqlite_init"
                       "x64 x86-64 x86_64 twopole.duckdb_extension twopole_init_c_api")
    separate_arguments(check UNIX_COMMAND "${check}")
    list(GET check 0 folder)
    list(GET check 1 machine)
    list(GET check 2 triplet)
    list(GET check 3 module)
    list(GET check 4 exports)
    string(REPLACE "," ";" exports "${exports}")
    execute_process(COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${triplet}-w64-mingw32-objdump
                            -DDLL=${root}/${folder}/${module} -DMACHINE=${machine} "-DEXPORTS=${exports}"
                            -P ${CMAKE_CURRENT_LIST_DIR}/check_pe_tables.cmake
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        fail("${folder}/${module} fails its checks")
    endif()
endforeach()

# The tool: system DLLs only, and the recorded result on the sample, with
# the DLL beside it found by itself.
set(sample examples/data/djia-daily-close-1980-1989.csv)
file(READ "${SOURCE_DIR}/tests/data/djia-SuperSmoother20-Highpass48.csv" golden)
foreach(pair IN ITEMS "x86;i686" "x64;x86_64")
    list(GET pair 0 folder)
    list(GET pair 1 triplet)
    execute_process(COMMAND ${triplet}-w64-mingw32-objdump -p "${root}/${folder}/twopole.exe" OUTPUT_VARIABLE dump)
    string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
    foreach(entry IN LISTS imports)
        string(TOLOWER "${entry}" entry)
        if(NOT entry MATCHES "^dll name: (kernel32|msvcrt|ucrtbase|api-ms-win-crt-[a-z0-9-]+)\\.dll$")
            fail("${folder}/twopole.exe ${entry}, which a user would have to ship beside it")
        endif()
    endforeach()
    execute_process(COMMAND "${SOURCE_DIR}/scripts/wine-run" --prefix "${WINE_PREFIX}" ${folder}/twopole.exe
                            --filter SuperSmoother:20 --filter Highpass:48 ${sample}
                    WORKING_DIRECTORY "${root}" OUTPUT_VARIABLE output RESULT_VARIABLE status)
    string(REPLACE "\r\n" "\n" output "${output}")
    if(NOT status EQUAL 0 OR NOT output STREQUAL golden)
        fail("${folder}/twopole.exe does not give the recorded result on ${sample} (status ${status})")
    endif()
endforeach()

# A user's program linked against the 32-bit import library with the
# README's MinGW command line: it does not start until twopole.dll is beside
# it, and then runs.
file(COPY "${SOURCE_DIR}/tests/install/consumer/app.c" DESTINATION "${root}")
execute_process(COMMAND i686-w64-mingw32-gcc -I include app.c -L x86 -ltwopole -o app.exe
                WORKING_DIRECTORY "${root}" RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    fail("a program does not link against x86/libtwopole.dll.a: ${errors}")
endif()
execute_process(COMMAND "${SOURCE_DIR}/scripts/wine-run" --prefix "${WINE_PREFIX}" app.exe
                WORKING_DIRECTORY "${root}" OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE status)
if(status EQUAL 0)
    fail("the linked program started without twopole.dll beside it")
endif()
file(COPY "${root}/x86/twopole.dll" DESTINATION "${root}")
execute_process(COMMAND "${SOURCE_DIR}/scripts/wine-run" --prefix "${WINE_PREFIX}" app.exe
                WORKING_DIRECTORY "${root}" OUTPUT_VARIABLE output RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT output MATCHES "^last close")
    fail("the linked program does not run with x86/twopole.dll: ${output}")
endif()

file(REMOVE_RECURSE "${work}")
message(STATUS "${ARCHIVE}: complete")
