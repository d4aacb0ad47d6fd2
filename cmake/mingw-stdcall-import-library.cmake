# SPDX-License-Identifier: MIT
# Makes the import library of the 32-bit Windows DLL (run with cmake -P after
# the DLL is linked).
#
# On i686 a host that includes ostrevan.h refers to each stdcall export by its
# decorated name (_BigNumberAlloc@8, that is __imp__BigNumberAlloc@8), while
# the DLL exports the plain name.  The import library must map the one to the
# other; the linker's own --out-implib writes undecorated symbols, which no
# such host can link against.  So the decorated names are read from the
# library's objects (the compiler put the argument bytes there), paired with
# the names and ordinals of the module-definition file, and handed to dlltool
# with --kill-at, which strips the decoration from the name it imports by.
#
# Variables: NM, DLLTOOL, DEF (the module-definition file), OBJECTS (the
# library's objects, joined with "|"), DLL_NAME, STDCALL_DEF (written),
# IMPORT_LIBRARY (written).
string(REPLACE "|" ";" objects "${OBJECTS}")
execute_process(COMMAND ${NM} -g --defined-only ${objects}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on the library's objects")
endif()

file(STRINGS ${DEF} lines)
set(decorated "; Written from ${DEF}: the names with their stdcall decoration.\nLIBRARY ${DLL_NAME}\nEXPORTS\n")
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]+@([0-9]+)")
    set(name ${CMAKE_MATCH_1})
    set(ordinal ${CMAKE_MATCH_2})
    if(NOT symbols MATCHES " T _${name}@([0-9]+)\n")
      message(FATAL_ERROR "no stdcall symbol _${name}@N among the library's objects")
    endif()
    string(APPEND decorated "    ${name}@${CMAKE_MATCH_1} @${ordinal}\n")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "no exports read from ${DEF}")
endif()
file(WRITE ${STDCALL_DEF} "${decorated}")

# Run beside the library, so that dlltool derives its internal symbol names
# from the file name alone, not from the build directory's path.
get_filename_component(directory ${IMPORT_LIBRARY} DIRECTORY)
get_filename_component(file ${IMPORT_LIBRARY} NAME)
execute_process(COMMAND ${DLLTOOL} --kill-at --input-def ${STDCALL_DEF} --dllname ${DLL_NAME} --output-lib ${file}
                WORKING_DIRECTORY ${directory} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${DLLTOOL} could not write ${IMPORT_LIBRARY}")
endif()
