# twopole: the two routines, exported under their plain names and nothing else.
add_library(twopole SHARED ${CMAKE_CURRENT_LIST_DIR}/routines_exports.cpp)
add_library(twopole::twopole ALIAS twopole)
target_link_libraries(twopole PRIVATE twopole_core)
target_include_directories(twopole PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:include>)
set_target_properties(twopole PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR})
twopole_library_arithmetic(twopole)
twopole_module_packaging(twopole ${CMAKE_CURRENT_LIST_DIR}/twopole.def)
