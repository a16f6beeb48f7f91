# SPDX-License-Identifier: MIT
# What the mingw-w64 cross builds share; included by cmake/mingw-i686.cmake and
# cmake/mingw-x86_64.cmake after they set ACIDCOM_MINGW_PREFIX.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${ACIDCOM_MINGW_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${ACIDCOM_MINGW_PREFIX}-g++)
set(CMAKE_RC_COMPILER ${ACIDCOM_MINGW_PREFIX}-windres)
set(CMAKE_OBJDUMP ${ACIDCOM_MINGW_PREFIX}-objdump)

# Headers and libraries come from the cross environment only; programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${ACIDCOM_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
