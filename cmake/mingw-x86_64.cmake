# SPDX-License-Identifier: MIT
# The 64-bit Windows build: ostrevan.dll for x86-64, cross-compiled on Debian
# with mingw-w64 (package g++-mingw-w64-x86-64).  Test executables run under
# Wine.  scripts/test-windows.sh does all of it: packages, a GMP built for
# this target (OSTREVAN_GMP_PREFIX), the Wine prefix (OSTREVAN_WINEPREFIX).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(OSTREVAN_MINGW_TRIPLE x86_64-w64-mingw32)

include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
