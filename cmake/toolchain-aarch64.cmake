# 64-bit ARM (arm64), with Debian's cross compiler and multiarch libraries
# (dpkg --add-architecture arm64). Tests run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TALLOWCAST_TRIPLET aarch64-linux-gnu)
set(TALLOWCAST_QEMU qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
