# What the cross toolchain files share: Debian's cross compiler for
# TALLOWCAST_TRIPLET, the target's libraries from its multiarch directory
# (/usr/lib/TRIPLET, with pkg-config's TRIPLET-pkg-config), and
# qemu-user as the emulator that runs the target's programs here.
set(CMAKE_C_COMPILER ${TALLOWCAST_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TALLOWCAST_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${TALLOWCAST_TRIPLET})
set(PKG_CONFIG_EXECUTABLE ${TALLOWCAST_TRIPLET}-pkg-config CACHE FILEPATH "")

find_program(TALLOWCAST_QEMU_PATH ${TALLOWCAST_QEMU} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TALLOWCAST_QEMU_PATH})

