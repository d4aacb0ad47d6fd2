# SPDX-License-Identifier: MIT
# What the tests need: GoogleTest (an installed GTest package first, else
# Debian's sources in /usr/src/googletest, package googletest) and GMP, their
# oracle (gmp.h and libgmp, package libgmp-dev).  A sanitizer build compiles
# GoogleTest from the sources where they exist, so that it is instrumented
# too.  Anything missing stops the configuration with one plain message.
set(OSTREVAN_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources, used when no GTest package is found")
set(missing)
if(NOT OSTREVAN_SANITIZE OR NOT EXISTS ${OSTREVAN_GOOGLETEST_SOURCE}/CMakeLists.txt)
  find_package(GTest QUIET)
endif()
if(NOT TARGET GTest::gtest OR NOT TARGET GTest::gtest_main)
  if(EXISTS ${OSTREVAN_GOOGLETEST_SOURCE}/CMakeLists.txt)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    add_subdirectory(${OSTREVAN_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  else()
    list(APPEND missing "GoogleTest: no GTest package found (GTest_DIR), and no sources in ${OSTREVAN_GOOGLETEST_SOURCE} (Debian: googletest or libgtest-dev)")
  endif()
endif()
find_path(GMP_INCLUDE_DIR gmp.h)
find_library(GMP_LIBRARY gmp)
if(NOT GMP_INCLUDE_DIR OR NOT GMP_LIBRARY)
  list(APPEND missing "GMP, the tests' oracle: gmp.h and libgmp (Debian: libgmp-dev)")
endif()
if(missing)
  list(JOIN missing "\n  " missing)
  message(FATAL_ERROR "The tests cannot be built; missing:\n  ${missing}\n"
          "Configure with -DOSTREVAN_TESTS=OFF to build and install the library without its tests "
          "(scripts/install-deps.sh test installs what they need on Debian).")
endif()
