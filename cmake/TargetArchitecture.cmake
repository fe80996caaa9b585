# The names that packaging and its checks give the processor a build is for.
include_guard(GLOBAL)

# twopole_debian_architecture(<out>): Debian's name for it (amd64, arm64, ...).
function(twopole_debian_architecture out)
    set(processor ${CMAKE_SYSTEM_PROCESSOR})
    if(processor MATCHES "^(x86_64|AMD64|amd64)$")
        set(result amd64)
    elseif(processor MATCHES "^(aarch64|arm64|ARM64)$")
        set(result arm64)
    elseif(processor MATCHES "^i.86$")
        set(result i386)
    elseif(processor STREQUAL "s390x")
        set(result s390x)
    else()
        message(FATAL_ERROR "no Debian architecture known for processor '${processor}'")
    endif()
    set(${out} ${result} PARENT_SCOPE)
endfunction()

# twopole_elf_machine(<out>): the machine that readelf -h reports for its
# ELF files.
function(twopole_elf_machine out)
    twopole_debian_architecture(architecture)
    set(amd64 "Advanced Micro Devices X86-64")
    set(arm64 "AArch64")
    set(i386 "Intel 80386")
    set(s390x "IBM S/390")
    set(${out} "${${architecture}}" PARENT_SCOPE)
endfunction()
