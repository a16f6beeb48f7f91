# SPDX-License-Identifier: MIT
# The import libraries of ACIDCOM2.DLL and ACIDCOM1.DLL for hosts that link
# them. ld writes its import library from the export names: on 32-bit a host's
# call of EAD is the symbol _EAD@4, which that library lacks. So both are
# written again from the decorated names, each bound to its undecorated export
# (--kill-at), and the export table itself stays as it is:
# libACIDCOMn.dll.a for mingw-w64 by binutils' dlltool, ACIDCOMn.lib for
# MSVC's linker by LLVM's, in the short import format that MSVC writes itself
# (a 32-bit image linked with /SAFESEH refuses binutils' import objects).
find_program(ACIDCOM_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(acidcom_lib_machine i386:x86-64)
else()
  set(acidcom_lib_machine i386)
endif()
string(REGEX REPLACE "\n    [A-Z]+ = " "\n    " acidcom_import_def "${acidcom_def}")

foreach(port 2 1)
  set(ACIDCOM_MODULE ACIDCOM${port})
  set(import_def ${CMAKE_BINARY_DIR}/${ACIDCOM_MODULE}-import.def)
  file(CONFIGURE OUTPUT ${import_def} CONTENT "${acidcom_import_def}" @ONLY)
  add_custom_command(TARGET ${ACIDCOM_MODULE} POST_BUILD
    COMMAND ${CMAKE_DLLTOOL} --kill-at --input-def ${import_def} --dllname ${ACIDCOM_MODULE}.DLL
            --output-lib $<TARGET_LINKER_FILE:${ACIDCOM_MODULE}>
    COMMAND ${ACIDCOM_LLVM_DLLTOOL} -k -m ${acidcom_lib_machine} -d ${import_def} -D ${ACIDCOM_MODULE}.DLL
            -l ${CMAKE_BINARY_DIR}/${ACIDCOM_MODULE}.lib
    COMMENT "Writing the import libraries of ${ACIDCOM_MODULE}.DLL"
    VERBATIM)
endforeach()

# The companion library's: cdecl, so ld's own import library serves mingw-w64
# (libacidcom.dll.a) as it is, and MSVC's linker takes libacidcom.lib, written
# from the .def by LLVM's dlltool. Called where the target is made.
function(acidcom_companion_import_libraries target def)
  set_target_properties(${target} PROPERTIES IMPORT_PREFIX "" ARCHIVE_OUTPUT_NAME libacidcom IMPORT_SUFFIX ".dll.a"
    ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${ACIDCOM_LLVM_DLLTOOL} -m ${acidcom_lib_machine} -d ${def} -D $<TARGET_FILE_NAME:${target}>
            -l ${CMAKE_BINARY_DIR}/libacidcom.lib
    COMMENT "Writing the MSVC import library of $<TARGET_FILE_NAME:${target}>"
    VERBATIM)
endfunction()
