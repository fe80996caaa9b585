# Shared part of the MinGW-w64 cross toolchains (Debian's posix-thread
# variants).  Set TWOPOLE_MINGW_TRIPLET before including this file.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${TWOPOLE_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TWOPOLE_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TWOPOLE_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TWOPOLE_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs link the GCC runtime statically, so that they run with nothing but
# the system DLLs beside them (under Wine, too).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test programs run under Wine, in a prefix of their own inside the build tree.
get_filename_component(_twopole_root "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${_twopole_root}/scripts/wine-run;--prefix;${CMAKE_BINARY_DIR}/wine-prefix")
