# Checks that each instruction set's kernel object (kernel_<set>.cpp) defines
# no global or weak symbol outside its own namespace, twopole::stream::<set>.
# The linker keeps one copy of each weak symbol (an inline function, a
# template instance) that several objects define: had a kernel compiled for
# AVX2 emitted one that the baseline code also uses, a processor without
# AVX2 could run the AVX2 copy.  Names in the set's namespace, template
# instances over its types included, cannot meet another object's.
#
#   cmake -DNM=nm -DOBJECTS="a.o|b.o|..." -P check_kernel_symbols.cmake
string(REPLACE "|" ";" objects "${OBJECTS}")
set(checked 0)
set(failures "")
foreach(object IN LISTS objects)
    get_filename_component(file "${object}" NAME)
    if(NOT file MATCHES "^kernel_([a-z0-9]+)\\.cpp\\.(o|obj)$")
        continue()
    endif()
    set(set_name ${CMAKE_MATCH_1})
    math(EXPR checked "${checked} + 1")
    execute_process(COMMAND ${NM} -C --defined-only "${object}"
                    OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${NM} failed on ${object}: ${errors}")
    endif()
    string(REPLACE "\n" ";" lines "${listing}")
    foreach(line IN LISTS lines)
        # "address type name": upper-case types are global, V and W weak.
        if(NOT line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) (.*)$")
            continue()
        endif()
        set(type ${CMAKE_MATCH_1})
        set(name "${CMAKE_MATCH_2}")
        if(NOT type MATCHES "^[A-Z]$")
            continue()
        endif()
        # The exception-handling personality's reference: data the C++
        # runtime gives every object alike, no code of the set's.
        if(name MATCHES "^DW\\.ref\\.__gxx_personality" OR name MATCHES "^\\.")
            continue()
        endif()
        # A sanitizer's marks beside a global carry the global's mangled name.
        if(name MATCHES "^__odr_asan[._]")
            string(LENGTH "${set_name}" length)
            string(FIND "${name}" "7twopole6stream${length}${set_name}" at)
            if(at LESS 0)
                string(APPEND failures "\n  ${file}: ${type} ${name}")
            endif()
            continue()
        endif()
        string(FIND "${name}" "twopole::stream::${set_name}::" at)
        if(at LESS 0)
            string(APPEND failures "\n  ${file}: ${type} ${name}")
        endif()
    endforeach()
endforeach()
if(checked EQUAL 0)
    message(FATAL_ERROR "no kernel_<set>.cpp object among: ${OBJECTS}")
endif()
if(failures)
    message(FATAL_ERROR "kernel objects define symbols outside their own namespace:${failures}")
endif()
message(STATUS "${checked} kernel objects define nothing outside their own namespaces")
