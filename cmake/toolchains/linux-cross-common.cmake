# Shared part of the Linux cross toolchains (Debian's g++-<triplet> cross
# compilers), whose programs run under Debian's qemu-user.  Set
# TWOPOLE_LINUX_TRIPLET and CMAKE_SYSTEM_PROCESSOR before including this file.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${TWOPOLE_LINUX_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TWOPOLE_LINUX_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${TWOPOLE_LINUX_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under the user-mode emulator, which finds the target's
# dynamic loader and libraries in the cross sysroot.
set(CMAKE_CROSSCOMPILING_EMULATOR "${TWOPOLE_QEMU};-L;/usr/${TWOPOLE_LINUX_TRIPLET}")
