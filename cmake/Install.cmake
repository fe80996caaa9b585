# Installs the library the way C and C++ libraries install: the header, the
# versioned shared library, a CMake package (twopole::twopole) and a
# pkg-config file, plus the Debian package description for CPack.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS twopole EXPORT twopoleTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/twopole.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/twopole)
install(EXPORT twopoleTargets NAMESPACE twopole:: DESTINATION ${config_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/twopoleConfig.cmake.in
    ${PROJECT_BINARY_DIR}/twopoleConfig.cmake INSTALL_DESTINATION ${config_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/twopoleConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/twopoleConfig.cmake ${PROJECT_BINARY_DIR}/twopoleConfigVersion.cmake
    DESTINATION ${config_dir})

# The .pc file finds its prefix from its own place, so the installed tree can
# be moved (or installed with --prefix) and still be right.
if(NOT IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" AND NOT IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
    file(RELATIVE_PATH TWOPOLE_PC_PREFIX_FROM_PCFILEDIR "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
    configure_file(${CMAKE_CURRENT_LIST_DIR}/twopole.pc.in ${PROJECT_BINARY_DIR}/twopole.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/twopole.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()

# cpack -G DEB: the library, the header and the tool, in one package.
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
shared library under their plain names, with the header, CMake and
pkg-config files, and the twopole command-line tool.")
find_program(TWOPOLE_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TWOPOLE_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
