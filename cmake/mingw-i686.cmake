# SPDX-License-Identifier: MIT
# The 32-bit Windows build: ostrevan.dll for i686, cross-compiled on Debian
# with mingw-w64 (package g++-mingw-w64-i686).  Test executables run under
# Wine.  Every export and slot is stdcall here, exported undecorated.
# scripts/test-windows.sh does all of it: packages, a GMP built for
# this target (OSTREVAN_GMP_PREFIX), the Wine prefix (OSTREVAN_WINEPREFIX).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(OSTREVAN_MINGW_TRIPLE i686-w64-mingw32)

include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
