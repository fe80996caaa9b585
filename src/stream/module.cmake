# twopole_stream: continuing states and the many-states path, on the same
# arithmetic objects as twopole.
set(stream_dir ${CMAKE_CURRENT_LIST_DIR})
add_library(twopole_stream_core OBJECT
    ${stream_dir}/state/state.cpp
    ${stream_dir}/state/saved_state.cpp
    ${stream_dir}/dispatch/advance_many.cpp
    ${stream_dir}/warmup/warmup.cpp)
target_include_directories(twopole_stream_core PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(twopole_stream_core PUBLIC twopole_core)
set_target_properties(twopole_stream_core PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
twopole_library_arithmetic(twopole_stream_core)

# One isa/<set>/kernel_<set>.cpp per instruction set, each with its own
# definition (TWOPOLE_HAVE_<SET>_KERNEL) and its own compile options.
function(twopole_stream_kernel set)
    string(TOUPPER ${set} upper)
    set(source ${stream_dir}/isa/${set}/kernel_${set}.cpp)
    target_sources(twopole_stream_core PRIVATE ${source})
    target_compile_definitions(twopole_stream_core PRIVATE TWOPOLE_HAVE_${upper}_KERNEL)
    if(ARGN)
        set_property(SOURCE ${source} APPEND PROPERTY COMPILE_OPTIONS ${ARGN})
    endif()
endfunction()

# The portable lanes are plain doubles, one chain of exactly the written
# operations each.  GCC 12's auto-vectorizer, let loose on those chains with
# AVX2 enabled (as -march=native does), gives outputs that differ from the
# operations in the last bit; the file gains nothing from it, so it stays off
# there, whatever the flags.  (The SSE2 and AVX2 files, written in
# intrinsics, pass every test with it on, and are faster for it.)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    twopole_stream_kernel(portable -fno-tree-vectorize)
elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    twopole_stream_kernel(portable -fno-vectorize -fno-slp-vectorize)
else()
    twopole_stream_kernel(portable)
endif()

# SSE2 is the baseline of every x86 build; AVX2 and AVX-512 are each
# compiled into one file of their own and chosen at run time.  No file asks
# for FMA (the AVX-512 flags allow it, and the library's own
# -ffp-contract=off keeps every multiply and add apart there too).
twopole_is_x86(is_x86)
if(is_x86)
    twopole_stream_kernel(sse2)
    if(MSVC)
        twopole_stream_kernel(avx2 /arch:AVX2)
        twopole_stream_kernel(avx512 /arch:AVX512)
    else()
        set(avx2_options -mavx2)
        # The AVX-512 sweep's inner loops run a few cycles a turn, and on
        # Zen 5 where they start in a 64-byte fetch block decides their
        # speed: the same code ran the SuperSmoother sweep at 14x or 24x the
        # routine as unrelated code elsewhere in the module grew or shrank.
        # Aligning its loops makes the figure hold whatever the link order.
        set(avx512_options -mavx512f -mavx512dq -mavx512vl -falign-loops=64)
        if(MINGW)
            # Windows aligns the stack to 16 bytes only, and MinGW's GCC
            # spills 256- and 512-bit registers with aligned moves that
            # assume 32 or 64: the assembler writes every aligned vector move
            # as an unaligned one, which runs at the same speed and cannot
            # fault.
            list(APPEND avx2_options -Wa,-muse-unaligned-vector-move)
            list(APPEND avx512_options -Wa,-muse-unaligned-vector-move)
        endif()
        twopole_stream_kernel(avx2 ${avx2_options})
        twopole_stream_kernel(avx512 ${avx512_options})
    endif()
endif()

# Advanced SIMD is part of every aarch64 processor: its file needs no flags
# of its own, and its path is the default there.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
    twopole_stream_kernel(neon)
endif()

add_library(twopole_stream SHARED ${stream_dir}/stream_exports.cpp)
add_library(twopole::twopole_stream ALIAS twopole_stream)
target_link_libraries(twopole_stream PRIVATE twopole_stream_core twopole_core)
target_include_directories(twopole_stream PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:include>)
set_target_properties(twopole_stream PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR})
twopole_library_arithmetic(twopole_stream)
twopole_module_packaging(twopole_stream ${stream_dir}/twopole_stream.def)
