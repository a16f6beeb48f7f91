# SPDX-License-Identifier: MIT
# Cross-build for 32-bit Windows with mingw-w64:
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ACIDCOM_MINGW_PREFIX i686-w64-mingw32 CACHE STRING "Prefix of the mingw-w64 tools")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-cross.cmake)
