# 64-bit ARM Linux, with Debian's g++-aarch64-linux-gnu; tests under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TWOPOLE_LINUX_TRIPLET aarch64-linux-gnu)
set(TWOPOLE_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross-common.cmake)
