# twopole_module_packaging(<target> <def file> [NO_IMPORT_LIBRARY])
#
# Makes a shared-library target into a module that a host loads by name:
#   - on Windows, <target>.dll (no "lib" prefix) whose export table is the
#     .def file's (exact names and ordinals), self-contained (the GCC runtime
#     linked in, so it imports only system DLLs), with the import libraries
#     lib<target>.dll.a for MinGW and <target>.lib in the format Visual C++
#     links (with NO_IMPORT_LIBRARY, none: for modules that hosts only ever
#     load by name);
#   - elsewhere, linked against the C and math libraries only, with no
#     undefined symbol let through.
include_guard(GLOBAL)

function(twopole_module_packaging target def_file)
    cmake_parse_arguments(PARSE_ARGV 2 option "NO_IMPORT_LIBRARY" "" "")
    if(WIN32)
        set_target_properties(${target} PROPERTIES PREFIX "")
        target_sources(${target} PRIVATE ${def_file})
        if(MINGW)
            target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
            if(option_NO_IMPORT_LIBRARY)
                return()
            endif()
            find_program(TWOPOLE_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
            if(CMAKE_SIZEOF_VOID_P EQUAL 4)
                set(machine i386)
            else()
                set(machine i386:x86-64)
            endif()
            set(folder ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
            if(NOT folder)
                set(folder ${CMAKE_CURRENT_BINARY_DIR})
            endif()
            set_target_properties(${target} PROPERTIES TWOPOLE_MSVC_IMPORT_LIBRARY ${folder}/${target}.lib)
            add_custom_command(TARGET ${target} POST_BUILD
                COMMAND ${TWOPOLE_DLLTOOL} -m ${machine} -D ${target}.dll -d ${def_file} -l ${folder}/${target}.lib
                BYPRODUCTS ${folder}/${target}.lib
                COMMENT "Writing the Visual C++ import library ${target}.lib"
                VERBATIM)
        endif()
    elseif(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_link_options(${target} PRIVATE -Wl,--as-needed -Wl,--no-undefined)
    endif()
endfunction()

# twopole_pe_machine(<out>): the machine name objdump gives a Windows module
# of this build ("i386" or "x86-64"), for the PE table checks.
function(twopole_pe_machine out)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        set(${out} i386 PARENT_SCOPE)
    else()
        set(${out} x86-64 PARENT_SCOPE)
    endif()
endfunction()

# twopole_strict_c99(<target>): a C program compiled as strict C99, so that
# building it checks what the public headers ask of a C compiler.
function(twopole_strict_c99 target)
    set_target_properties(${target} PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
    if(CMAKE_C_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${target} PRIVATE -Wall -Wextra -pedantic-errors -Werror)
    endif()
endfunction()

# twopole_elf_exports(<target> <name>...): on ELF platforms, a linker version
# script that leaves exactly these names global.  Hidden visibility keeps the
# module's own code in, but a compiler may still emit a weak copy of a
# standard-library template (Clang does, for std::string's operator+) with
# the default visibility that libstdc++'s headers give it; the script keeps
# such copies local, so that a module that SQLite or DuckDB loads exports its
# entry point and nothing a host could bind to by accident.
function(twopole_elf_exports target)
    if(WIN32 OR APPLE OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        return()
    endif()
    list(JOIN ARGN "; " names)
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.exports.map)
    file(WRITE ${script} "{\n  global: ${names};\n  local: *;\n};\n")
    target_link_options(${target} PRIVATE "-Wl,--version-script=${script}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
endfunction()
