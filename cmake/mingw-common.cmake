# SPDX-License-Identifier: MIT
# What the two Windows toolchain files share; each sets OSTREVAN_MINGW_TRIPLE
# first.
# The posix thread model, whose C++ runtime has the std::mutex that the test
# framework needs.  The library itself uses no threads and no C++ runtime, so
# the DLL needs no winpthread either (the boundary test checks it).
find_program(CMAKE_C_COMPILER NAMES ${OSTREVAN_MINGW_TRIPLE}-gcc-posix ${OSTREVAN_MINGW_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${OSTREVAN_MINGW_TRIPLE}-g++-posix ${OSTREVAN_MINGW_TRIPLE}-g++ REQUIRED)

set(OSTREVAN_GMP_PREFIX "" CACHE PATH "GMP built for this target (include/gmp.h, lib/libgmp.a)")
set(CMAKE_FIND_ROOT_PATH /usr/${OSTREVAN_MINGW_TRIPLE} ${OSTREVAN_GMP_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test executables carry their C++ and thread runtimes inside, so Wine needs
# no DLL but ours.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

set(OSTREVAN_WINEPREFIX "${CMAKE_BINARY_DIR}/wine-prefix" CACHE PATH "Wine prefix the tests run in")
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${OSTREVAN_WINEPREFIX} WINEDEBUG=-all wine)
