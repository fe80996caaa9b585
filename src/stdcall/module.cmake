# twopole_stdcall: twopole's two routines with the stdcall convention, for
# 32-bit Windows hosts that cannot call cdecl.  Only in 32-bit x86 Windows
# builds: elsewhere there is one calling convention and twopole serves all.
if(NOT (WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4 AND (MINGW OR MSVC)))
    return()
endif()
add_library(twopole_stdcall SHARED ${CMAKE_CURRENT_LIST_DIR}/stdcall_exports.cpp)
target_link_libraries(twopole_stdcall PRIVATE twopole_core)
set_target_properties(twopole_stdcall PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
twopole_library_arithmetic(twopole_stdcall)
# Hosts declare each routine by name; they link no import library.
twopole_module_packaging(twopole_stdcall ${CMAKE_CURRENT_LIST_DIR}/twopole_stdcall.def NO_IMPORT_LIBRARY)
