# SPDX-License-Identifier: MIT
# What Debian asks of each package beyond its files: the licence as
# /usr/share/doc/<package>/copyright, a changelog.gz beside it (the
# packages are native: their version has no Debian revision), and the man
# page compressed.  Package names as in packaging/cpack.cmake.
find_program(OSTREVAN_GZIP gzip REQUIRED)
set(OSTREVAN_DEB_DOCS ${CMAKE_CURRENT_BINARY_DIR}/debian-docs)
# the date of the build, or SOURCE_DATE_EPOCH's for a reproducible one
string(TIMESTAMP OSTREVAN_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)

function(ostrevan_debian_docs component package)
  set(dir ${OSTREVAN_DEB_DOCS}/${package})
  file(MAKE_DIRECTORY ${dir})
  file(WRITE ${dir}/changelog
       "${package} (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
       "  * Release ${PROJECT_VERSION}; CHANGELOG.md in the sources lists the changes.\n\n"
       " -- ${CPACK_PACKAGE_CONTACT}  ${OSTREVAN_DEB_DATE}\n")
  execute_process(COMMAND ${OSTREVAN_GZIP} -9nf ${dir}/changelog COMMAND_ERROR_IS_FATAL ANY)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${dir}/copyright COPYONLY)
  install(FILES ${dir}/copyright ${dir}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endfunction()

ostrevan_debian_docs(library libostrevan${PROJECT_VERSION_MAJOR})
ostrevan_debian_docs(development libostrevan-dev)
if(TARGET ostrevan-calc)
  ostrevan_debian_docs(calculator ostrevan-calc)
  execute_process(COMMAND ${OSTREVAN_GZIP} -9nc ${PROJECT_SOURCE_DIR}/examples/calc/ostrevan-calc.1
                  OUTPUT_FILE ${OSTREVAN_DEB_DOCS}/ostrevan-calc.1.gz COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${OSTREVAN_DEB_DOCS}/ostrevan-calc.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT calculator)
endif()
