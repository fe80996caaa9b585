# twopole_exact_arithmetic(<target>)
#
# Puts the flags that make binary64 arithmetic exact and reproducible on a
# target, PRIVATE and after whatever CMAKE_<LANG>_FLAGS or directory options a
# consumer set, so that those cannot undo them:
#   - no fast-math (it reorders, fuses and drops NaN/infinity handling), also at
#     link time, where GCC would otherwise link a start-up routine that turns
#     on flush-to-zero for the whole process;
#   - no fused multiply-add contraction;
#   - SSE2 scalar arithmetic on x86, never the x87 unit, whose 80-bit registers
#     round differently.
#
# TWOPOLE_NEGATIVE_CONTROL selects a deliberately wrong build ("fma" or "x87")
# that exists only to show that the test suite's rounding fixtures catch it.
include_guard(GLOBAL)

set(TWOPOLE_NEGATIVE_CONTROL "" CACHE STRING
    "Test-only: build the library with unsafe arithmetic (fma or x87) to check that the rounding fixtures fail")
set_property(CACHE TWOPOLE_NEGATIVE_CONTROL PROPERTY STRINGS "" fma x87)

function(twopole_is_x86 out)
    set(result OFF)
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86|X86|x86_64|AMD64|amd64)$")
        set(result ON)
    endif()
    set(${out} ${result} PARENT_SCOPE)
endfunction()

function(twopole_exact_arithmetic target)
    twopole_is_x86(is_x86)
    if(MSVC)
        target_compile_options(${target} PRIVATE /fp:precise)
        if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
            target_compile_options(${target} PRIVATE /clang:-ffp-contract=off)
        elseif(MSVC_VERSION GREATER_EQUAL 1930)
            # Visual C++ contracts only under /fp:contract, which stays off.
        endif()
        if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND is_x86)
            target_compile_options(${target} PRIVATE /arch:SSE2)
        endif()
        return()
    endif()

    target_compile_options(${target} PRIVATE -fno-fast-math -ffp-contract=off)
    target_link_options(${target} PRIVATE -fno-fast-math)
    if(is_x86)
        target_compile_options(${target} PRIVATE -msse2 -mfpmath=sse)
    endif()
endfunction()

# The library itself: exact arithmetic, or one of the negative controls.
function(twopole_library_arithmetic target)
    if(TWOPOLE_NEGATIVE_CONTROL STREQUAL "")
        twopole_exact_arithmetic(${target})
    elseif(TWOPOLE_NEGATIVE_CONTROL STREQUAL "fma")
        # x86 needs the instructions enabled; aarch64 always has them, and
        # there the contracting build is the control by itself.
        twopole_is_x86(is_x86)
        if(is_x86)
            target_compile_options(${target} PRIVATE -mfma)
        endif()
        target_compile_options(${target} PRIVATE -ffp-contract=fast)
        target_compile_definitions(${target} PRIVATE TWOPOLE_NEGATIVE_CONTROL_BUILD)
    elseif(TWOPOLE_NEGATIVE_CONTROL STREQUAL "x87")
        # x87 arithmetic for the scalar code; SSE2 stays available for the
        # SIMD paths, which the x87 unit never runs.
        target_compile_options(${target} PRIVATE -msse2 -mfpmath=387)
        target_compile_definitions(${target} PRIVATE TWOPOLE_NEGATIVE_CONTROL_BUILD)
    else()
        message(FATAL_ERROR "TWOPOLE_NEGATIVE_CONTROL must be empty, fma or x87, not '${TWOPOLE_NEGATIVE_CONTROL}'")
    endif()
endfunction()
