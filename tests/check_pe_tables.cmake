# Checks a built twopole.dll from its PE headers, as a Windows loader sees it:
#   - PE32 for i386, or PE32+ for x86-64, as MACHINE says (i386 or x86-64);
#   - the export table holds exactly Highpass at ordinal 1 and SuperSmoother at
#     ordinal 2, undecorated, both pointing into the code section (no data);
#   - it imports only system DLLs: KERNEL32 and the C runtime;
#   - on i386, with CHECK_SYMBOLS, the compiler decorated both as cdecl
#     (_Highpass, not _Highpass@16).
#
#   cmake -DOBJDUMP=<objdump> -DDLL=<twopole.dll> -DMACHINE=i386|x86-64 [-DCHECK_SYMBOLS=ON] -P check_pe_tables.cmake
function(fail message)
    message(FATAL_ERROR "${DLL}: ${message}")
endfunction()

execute_process(COMMAND "${OBJDUMP}" -p -h "${DLL}" OUTPUT_VARIABLE dump RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    fail("${OBJDUMP} failed: ${errors}")
endif()

# Format and machine.
if(MACHINE STREQUAL "i386")
    set(format "pei-i386")
    set(magic "010b\t\\(PE32\\)")
elseif(MACHINE STREQUAL "x86-64")
    set(format "pei-x86-64")
    set(magic "020b\t\\(PE32\\+\\)")
else()
    fail("MACHINE must be i386 or x86-64")
endif()
if(NOT dump MATCHES "file format ${format}\n")
    fail("is not a ${format} image")
endif()
if(NOT dump MATCHES "Magic\t+${magic}")
    fail("has the wrong optional-header magic for ${MACHINE}")
endif()

# Export table: two entries, ordinal base 1, names in order.
if(NOT dump MATCHES "Export Address Table -- Ordinal Base 1\n\t\\[   0\\] \\+base\\[   1\\] ([0-9a-f]+) Export RVA\n\t\\[   1\\] \\+base\\[   2\\] ([0-9a-f]+) Export RVA\n\n")
    fail("export address table is not exactly two entries at ordinals 1 and 2:\n${dump}")
endif()
set(highpass_rva "0x${CMAKE_MATCH_1}")
set(smoother_rva "0x${CMAKE_MATCH_2}")
if(NOT dump MATCHES "\\[Ordinal/Name Pointer\\] Table\n\t\\[   0\\] Highpass\n\t\\[   1\\] SuperSmoother\n\n")
    fail("name table is not exactly Highpass (ordinal 1) and SuperSmoother (ordinal 2)")
endif()

# Both exports point into .text: code, not data.
if(NOT dump MATCHES "ImageBase\t+([0-9a-f]+)\n")
    fail("has no image base")
endif()
set(image_base "0x${CMAKE_MATCH_1}")
if(NOT dump MATCHES "\\.text +([0-9a-f]+) +([0-9a-f]+) ")
    fail("has no .text section")
endif()
math(EXPR text_start "0x${CMAKE_MATCH_2} - ${image_base}")
math(EXPR text_end "${text_start} + 0x${CMAKE_MATCH_1}")
foreach(rva IN ITEMS ${highpass_rva} ${smoother_rva})
    math(EXPR rva_value "${rva}")
    if(rva_value LESS text_start OR NOT rva_value LESS text_end)
        fail("export at RVA ${rva} is not in the code section")
    endif()
endforeach()

# Imports: system DLLs only.
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
if(NOT imports)
    fail("imports nothing, which a MinGW DLL cannot")
endif()
foreach(entry IN LISTS imports)
    string(REPLACE "DLL Name: " "" name "${entry}")
    string(TOLOWER "${name}" lower)
    if(NOT lower MATCHES "^(kernel32|msvcrt|ucrtbase|api-ms-win-crt-[a-z0-9-]+)\\.dll$")
        fail("imports ${name}, which a user would have to ship beside it")
    endif()
endforeach()

# cdecl: the compiler's own decoration of the exported functions.
if(CHECK_SYMBOLS AND MACHINE STREQUAL "i386")
    execute_process(COMMAND "${OBJDUMP}" -t "${DLL}" OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
    foreach(name IN ITEMS Highpass SuperSmoother)
        if(NOT symbols MATCHES " _${name}\n")
            fail("has no cdecl symbol _${name}")
        endif()
        if(symbols MATCHES "[ @]_?${name}@[0-9]+\n")
            fail("has a stdcall or fastcall ${name}")
        endif()
    endforeach()
endif()

string(REPLACE "DLL Name: " "" imports "${imports}")
string(REPLACE ";" ", " imports "${imports}")
message(STATUS "${DLL}: ${format}, exports Highpass @1 and SuperSmoother @2 only; imports ${imports}")
