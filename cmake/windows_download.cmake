# SPDX-License-Identifier: MIT
# The download of a Windows build: what `cmake --install` puts in a prefix, and
# README-windows.txt with CRLF line ends, zipped as acidcom-windows-x86.zip
# (32-bit hosts) or acidcom-windows-x64.zip (64-bit) in the build folder.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(ACIDCOM_ARCH x64)
  set(ACIDCOM_OTHER_ARCH x86)
  set(ACIDCOM_HOSTS 64-bit)
else()
  set(ACIDCOM_ARCH x86)
  set(ACIDCOM_OTHER_ARCH x64)
  set(ACIDCOM_HOSTS 32-bit)
endif()
set(ACIDCOM_VERSION ${PROJECT_VERSION})
set(download acidcom-windows-${ACIDCOM_ARCH})
set(download_stage ${CMAKE_BINARY_DIR}/download)
configure_file(docs/README-windows.txt.in ${CMAKE_BINARY_DIR}/README-windows.txt @ONLY NEWLINE_STYLE CRLF)

add_custom_target(dist
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${download_stage}
  COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${download_stage}/${download}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/README-windows.txt ${download_stage}/${download}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${CMAKE_BINARY_DIR}/${download}.zip
  COMMAND ${CMAKE_COMMAND} -E chdir ${download_stage}
          ${CMAKE_COMMAND} -E tar cf ${CMAKE_BINARY_DIR}/${download}.zip --format=zip ${download}
  DEPENDS ACIDCOM2 ACIDCOM1 libacidcom acidcom
  COMMENT "Zipping the download ${download}.zip"
  VERBATIM)
