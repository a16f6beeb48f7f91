# Installation: the two driver libraries, their header, the command-line host
# with its manual page, and the files that let CMake and pkg-config users
# find the libraries.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ACIDCOM_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/acidcom)

install(TARGETS ACIDCOM2 ACIDCOM1 EXPORT acidcomTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${CMAKE_SOURCE_DIR}/include/acidcom.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

if(TARGET acidcom)
  install(TARGETS acidcom RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_SOURCE_DIR}/docs/acidcom.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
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
# The libraries have no "lib" prefix, so the linker gets their file name (-l:).
foreach(port 2 1)
  set(ACIDCOM_PC_PORT ${port})
  configure_file(${CMAKE_SOURCE_DIR}/cmake/acidcom.pc.in ${CMAKE_BINARY_DIR}/acidcom${port}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/acidcom${port}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
