# Installs the modules the way C and C++ libraries install: the headers, the
# versioned shared libraries, one CMake package with both targets
# (twopole::twopole, twopole::twopole_stream) and a pkg-config file for each,
# plus the Debian package description for CPack.
include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/TargetArchitecture.cmake)
include(CMakePackageConfigHelpers)

# The include folder reaches consumers once, from the targets' own
# INSTALL_INTERFACE (no INCLUDES DESTINATION, which would add it again).
install(TARGETS twopole twopole_stream EXPORT twopoleTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
# Beside them, the same declarations with no preprocessor, for FFIs.
install(FILES ${PROJECT_SOURCE_DIR}/include/twopole.h ${PROJECT_SOURCE_DIR}/include/twopole_stream.h
    ${PROJECT_SOURCE_DIR}/include/twopole.cdef
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/twopole)
install(EXPORT twopoleTargets NAMESPACE twopole:: DESTINATION ${config_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/twopoleConfig.cmake.in
    ${PROJECT_BINARY_DIR}/twopoleConfig.cmake INSTALL_DESTINATION ${config_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/twopoleConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/twopoleConfig.cmake ${PROJECT_BINARY_DIR}/twopoleConfigVersion.cmake
    DESTINATION ${config_dir})

# The .pc files are written when installing, with the prefix being installed
# to (cmake --install --prefix, or the package's /usr), so that they name
# plain paths such as /usr/include, not <libdir>/pkgconfig/../../include.
foreach(module IN ITEMS twopole twopole_stream)
    install(CODE "
        set(TWOPOLE_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
        set(CMAKE_INSTALL_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
        set(CMAKE_INSTALL_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
        set(PROJECT_DESCRIPTION \"${PROJECT_DESCRIPTION}\")
        set(PROJECT_VERSION \"${PROJECT_VERSION}\")
        configure_file(\"${CMAKE_CURRENT_LIST_DIR}/${module}.pc.in\" \"${PROJECT_BINARY_DIR}/pkgconfig/${module}.pc\" @ONLY)
        file(INSTALL \"${PROJECT_BINARY_DIR}/pkgconfig/${module}.pc\"
             DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\")")
endforeach()

# cpack -G DEB: both modules, their headers and the tool, in one package.
set(CPACK_PACKAGE_NAME twopole)
set(CPACK_PACKAGE_VENDOR "The twopole developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_FILE_NAME "twopole_${PROJECT_VERSION}_${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The twopole developers <maintainers@users.noreply.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_PACKAGE_DESCRIPTION "Two two-pole recursive filters, Highpass and SuperSmoother, exported from a
shared library under their plain names, and the continuing-filter library
twopole_stream (states fed in pieces, many series at once), with their
headers, CMake and pkg-config files, the twopole command-line tool, and
the filters as SQLite window functions (/usr/lib/twopole_sqlite.so) and
as DuckDB functions over lists (/usr/lib/twopole.duckdb_extension).")
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
    # A package for the target's architecture, not the build machine's.
    # dpkg-shlibdeps finds dependencies only among packages of the build
    # machine's own architecture, so a cross-built package names them: the
    # ones dpkg-shlibdeps gives the native package of the same compiler and
    # C library (GCC 12, glibc 2.36).
    twopole_debian_architecture(CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 12)")
else()
    find_program(TWOPOLE_DPKG_SHLIBDEPS dpkg-shlibdeps)
    if(TWOPOLE_DPKG_SHLIBDEPS)
        set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    endif()
endif()
include(CPack)
