# SPDX-License-Identifier: MIT
# fmt and CLI11 for the cross build, header-only from the host's Debian
# packages (libfmt-dev, libcli11-dev). The cross compiler sees only these two
# folders, through links in the build tree, never the rest of /usr/include,
# whose headers are the host's and not Windows'.
set(acidcom_header_root ${CMAKE_BINARY_DIR}/header_libraries)
file(MAKE_DIRECTORY ${acidcom_header_root})
foreach(library fmt CLI)
  if(NOT IS_DIRECTORY /usr/include/${library})
    message(FATAL_ERROR "/usr/include/${library} is missing: install libfmt-dev and libcli11-dev")
  endif()
  file(CREATE_LINK /usr/include/${library} ${acidcom_header_root}/${library} SYMBOLIC)
endforeach()

add_library(fmt::fmt INTERFACE IMPORTED GLOBAL)
target_include_directories(fmt::fmt SYSTEM INTERFACE ${acidcom_header_root})
target_compile_definitions(fmt::fmt INTERFACE FMT_HEADER_ONLY)

add_library(CLI11::CLI11 INTERFACE IMPORTED GLOBAL)
target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${acidcom_header_root})
