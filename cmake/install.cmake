# SPDX-License-Identifier: MIT
# Installation: the two driver libraries, their header, the command-line host
# with its manual page, the meter simulator, and the files that let CMake and
# pkg-config users find the libraries.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ACIDCOM_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/acidcom)

install(TARGETS ACIDCOM2 ACIDCOM1 EXPORT acidcomTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${CMAKE_SOURCE_DIR}/include/acidcom.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# The companion library, with its soname link and the link for -lacidcom.
install(TARGETS libacidcom EXPORT acidcomTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${CMAKE_SOURCE_DIR}/include/libacidcom.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

if(TARGET acidcom)
  install(TARGETS acidcom RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The manual page, written by the built acidcom from its own help texts.
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/acidcom.1
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:acidcom> -DOUTPUT=${CMAKE_BINARY_DIR}/acidcom.1
      -P ${CMAKE_SOURCE_DIR}/cmake/write_manual_page.cmake
    DEPENDS acidcom ${CMAKE_SOURCE_DIR}/cmake/write_manual_page.cmake VERBATIM)
  add_custom_target(manual_page ALL DEPENDS ${CMAKE_BINARY_DIR}/acidcom.1)
  install(FILES ${CMAKE_BINARY_DIR}/acidcom.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # The PNG plug-in of acidcom plot, where acidcom looks for it.
  install(TARGETS acidcom_png LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
# The simulator, for trying the tools without a meter (the titration guide's).
if(TARGET meter-sim)
  install(TARGETS meter-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(EXPORT acidcomTargets NAMESPACE acidcom:: DESTINATION ${ACIDCOM_CMAKE_DIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/acidcomConfig.cmake.in
  ${CMAKE_BINARY_DIR}/acidcomConfig.cmake INSTALL_DESTINATION ${ACIDCOM_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/acidcomConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/acidcomConfig.cmake ${CMAKE_BINARY_DIR}/acidcomConfigVersion.cmake
  DESTINATION ${ACIDCOM_CMAKE_DIR})

# The .pc files find their prefix from where they lie, so that they stay right
# under `cmake --install --prefix` and DESTDIR; an absolute libdir is kept as it is.
if(IS_ABSOLUTE ${CMAKE_INSTALL_LIBDIR})
  set(ACIDCOM_PC_LIBDIR ${CMAKE_INSTALL_LIBDIR})
else()
  set(ACIDCOM_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE ${CMAKE_INSTALL_INCLUDEDIR})
  set(ACIDCOM_PC_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR})
else()
  set(ACIDCOM_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
file(RELATIVE_PATH ACIDCOM_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" ACIDCOM_PC_TO_PREFIX ${ACIDCOM_PC_TO_PREFIX})
# A consumer of a prefix that the dynamic linker does not search finds the
# libraries by the RUNPATH that -rpath gives it, as a consumer of the CMake
# package does; in /usr it needs none.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(ACIDCOM_PC_RPATH "")
else()
  set(ACIDCOM_PC_RPATH " -Wl,-rpath,\${libdir}")
endif()
# The libraries have no "lib" prefix, so the linker gets their file name (-l:).
foreach(port 2 1)
  set(ACIDCOM_PC_PORT ${port})
  configure_file(${CMAKE_SOURCE_DIR}/cmake/acidcom.pc.in ${CMAKE_BINARY_DIR}/acidcom${port}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/acidcom${port}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()

configure_file(${CMAKE_SOURCE_DIR}/cmake/libacidcom.pc.in ${CMAKE_BINARY_DIR}/libacidcom.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/libacidcom.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The Python module, in the site folder that the python3 found here uses under
# its own prefix (lib/python3.X/site-packages, or Debian's dist-packages), with
# a note of where the libraries lie as seen from it: relative when both are,
# so that the prefix may move.
find_package(Python3 COMPONENTS Interpreter)
set(acidcom_python_dir lib/python3/dist-packages)
if(Python3_FOUND)
  execute_process(COMMAND ${Python3_EXECUTABLE} -c
      "import os, sysconfig; parts = sysconfig.get_path('purelib').split(os.sep)
print('/'.join(parts[len(parts) - 1 - parts[::-1].index('lib'):]))"
    OUTPUT_VARIABLE acidcom_found_python_dir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(acidcom_found_python_dir)
    set(acidcom_python_dir ${acidcom_found_python_dir})
  endif()
endif()
set(ACIDCOM_INSTALL_PYTHONDIR ${acidcom_python_dir} CACHE STRING "Folder of the Python module acidcom, relative to the prefix")
if(IS_ABSOLUTE ${ACIDCOM_INSTALL_PYTHONDIR} OR IS_ABSOLUTE ${CMAKE_INSTALL_LIBDIR})
  set(ACIDCOM_PY_LIBDIR ${CMAKE_INSTALL_FULL_LIBDIR})
else()
  file(RELATIVE_PATH ACIDCOM_PY_LIBDIR /prefix/${ACIDCOM_INSTALL_PYTHONDIR}/acidcom /prefix/${CMAKE_INSTALL_LIBDIR})
endif()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/python/_installed.py
  CONTENT "# Installed by `cmake --install`: the folder of the driver libraries, from this one.
LIBRARY_DIR = \"@ACIDCOM_PY_LIBDIR@\"
" @ONLY)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/python/acidcom DESTINATION ${ACIDCOM_INSTALL_PYTHONDIR}
  FILES_MATCHING PATTERN "*.py" PATTERN "py.typed" PATTERN "__pycache__" EXCLUDE)
install(FILES ${CMAKE_BINARY_DIR}/python/_installed.py DESTINATION ${ACIDCOM_INSTALL_PYTHONDIR}/acidcom)
# For the install test, which is defined before this file is read.
set_target_properties(ACIDCOM2 PROPERTIES ACIDCOM_INSTALL_PYTHONDIR ${ACIDCOM_INSTALL_PYTHONDIR})
