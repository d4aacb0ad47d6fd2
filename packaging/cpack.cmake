# SPDX-License-Identifier: MIT
# Packages by CPack: Debian binary packages of the library (libostrevan58),
# its development files (libostrevan-dev: headers, the static library, the
# CMake package and pkg-config file, the libostrevan.so link) and the
# calculator (ostrevan-calc), one per install component.
# packaging/debian-packages.sh configures a build for them
# (OSTREVAN_DEBIAN_PACKAGES: prefix /usr, the static library, each
# package's copyright and changelog in its own documentation folder, the man
# page compressed), runs cpack and checks what it made.
set(CPACK_PACKAGE_NAME ostrevan)
set(CPACK_PACKAGE_VENDOR "The ostrevan authors")
set(CPACK_PACKAGE_CONTACT "The ostrevan authors <ostrevan@users.noreply.github.com>")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL library development calculator)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS library)
set(CPACK_COMPONENT_CALCULATOR_DEPENDS library)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# the calculator's libostrevan.so.58 is the one just built; its package is a
# dependency of the component's own
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libostrevan${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libostrevan-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_CALCULATOR_PACKAGE_NAME ostrevan-calc)
set(CPACK_DEBIAN_CALCULATOR_PACKAGE_SECTION math)
# The shlibs file, and ldconfig run by dpkg's trigger: CPack would call it
# from generated maintainer scripts, which Debian no longer wants, unless
# the package brings scripts of its own (these do nothing).  Each package
# depends on exactly this version of the library (component dependencies).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/debian/triggers ${PROJECT_SOURCE_DIR}/packaging/debian/postinst
    ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)

set(CPACK_COMPONENT_LIBRARY_DESCRIPTION "arbitrary-precision integers behind a stable C ABI
ostrevan is a shared library of arbitrary-precision integers with a stable C
ABI: eight exports build immutable, reference-counted numbers, and one table
of method slots does the arithmetic, division, bitwise logic, powers and
roots, gcd and modular arithmetic, and conversions to text and bytes.  It
needs only the C and math libraries at run time.")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "arbitrary-precision integers behind a stable C ABI - development files
ostrevan is a shared library of arbitrary-precision integers with a stable C
ABI.  This package holds what programs that use it are built with: the C
header ostrevan.h, the header-only C++ interface ostrevan.hpp, the static
library, the CMake package (find_package(ostrevan)) and the pkg-config file.")
set(CPACK_COMPONENT_CALCULATOR_DESCRIPTION "arbitrary-precision integer calculator
ostrevan-calc evaluates integer expressions of any size: the usual
operators, powers, shifts and two's-complement logic, square roots, gcd and
modular powers and inverses, in decimal or hexadecimal.  It is built on the
ostrevan library.")
include(CPack)
