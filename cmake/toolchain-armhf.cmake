# 32-bit ARM with hardware floating point (armhf), with Debian's cross
# compiler and multiarch libraries (dpkg --add-architecture armhf). Tests
# run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(TALLOWCAST_TRIPLET arm-linux-gnueabihf)
set(TALLOWCAST_QEMU qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
