# SPDX-License-Identifier: MIT
# ACIDCOM2.DLL and ACIDCOM1.DLL for 32-bit or 64-bit Windows, cross-built with
# the toolchain in cmake/mingw-i686.cmake or cmake/mingw-x86_64.cmake, and the
# Windows programs that load them.
enable_language(RC)

# windres knows no compiler warning options: keep them to C and C++.
get_directory_property(acidcom_options COMPILE_OPTIONS)
list(TRANSFORM acidcom_options PREPEND "$<$<COMPILE_LANGUAGE:C,CXX>:")
list(TRANSFORM acidcom_options APPEND ">")
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${acidcom_options}")

# Everything the DLLs need is linked in, so that they import from KERNEL32.dll,
# msvcrt.dll and, for meters on the network, WS2_32.dll only; the .def binds
# each export to its __stdcall symbol, and without the fix-up a wrong
# convention or argument size fails to link.
set(acidcom_dll_link_options -static -s -Wl,--disable-stdcall-fixup)

# x86-64 has one calling convention and no decoration: there each export is
# its own symbol, and the bindings of the .def go.
file(READ exports/acidcom.def.in acidcom_def)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  string(REGEX REPLACE " = [A-Z]+@[0-9]+" "" acidcom_def "${acidcom_def}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS exports/acidcom.def.in)

# The Win32 backend: the system's serial ports and the network device over
# Winsock, under the one device layer. The DLLs, the companion DLL and the
# host library link it.
add_library(acidcom_platform_win32 OBJECT
  platform/comm_win32.cpp
  platform/comm_device.cpp
  platform/deadline_wait.cpp
  platform/net_device.cpp
  platform/known_hosts.cpp
  platform/socket_win32.cpp)
target_link_libraries(acidcom_platform_win32 PUBLIC acidcom_comm)
add_library(acidcom_net_codec OBJECT platform/device_url.cpp platform/rfc2217.cpp)
target_link_libraries(acidcom_net_codec PUBLIC acidcom_comm)
# The names of the system's ports and the device map, as the ports' open and
# the host side read them.
add_library(acidcom_serial_device OBJECT platform/serial_device_win32.cpp platform/port_map.cpp
  platform/com_port_name.cpp platform/mapping_value.cpp platform/mode_text.cpp)
target_link_libraries(acidcom_serial_device PUBLIC acidcom_comm)
set(ACIDCOM_WIN32_BACKEND acidcom_platform_win32 acidcom_serial_device acidcom_net_codec)

foreach(port 2 1)
  set(ACIDCOM_MODULE ACIDCOM${port})
  set(def ${CMAKE_BINARY_DIR}/${ACIDCOM_MODULE}.def)
  set(rc ${CMAKE_BINARY_DIR}/${ACIDCOM_MODULE}.rc)
  file(CONFIGURE OUTPUT ${def} CONTENT "${acidcom_def}" @ONLY)
  # French, Windows-1252: the language and code page of the module texts.
  set(ACIDCOM_FILE ${ACIDCOM_MODULE}.DLL)
  set(ACIDCOM_TEXT_BLOCK 040C04E4)
  set(ACIDCOM_TRANSLATION "0x040C, 1252")
  configure_file(exports/version.rc.in ${rc} @ONLY)

  add_library(${ACIDCOM_MODULE} SHARED
    exports/deliverable_settings.cpp
    ${ACIDCOM_TURN_SOURCES}
    ${ACIDCOM_READING_LOCK_SOURCES}
    exports/dll_main.cpp
    exports/dll_detach_win32.cpp
    ${def}
    ${rc})
  target_link_libraries(${ACIDCOM_MODULE} PRIVATE ${ACIDCOM_DRIVER_LAYERS} ${ACIDCOM_WIN32_BACKEND} ws2_32)
  target_compile_definitions(${ACIDCOM_MODULE} PRIVATE ACIDCOM_PORT=${port})
  set_target_properties(${ACIDCOM_MODULE} PROPERTIES
    PREFIX "" OUTPUT_NAME ${ACIDCOM_MODULE} SUFFIX ".DLL")
  target_link_options(${ACIDCOM_MODULE} PRIVATE ${acidcom_dll_link_options})
endforeach()

# The import libraries for hosts that link the DLLs.
include(cmake/windows_import_libraries.cmake)

# Windows hosts in C: one loads a DLL, binds it by ordinal and by name and reads
# the meter; the other reads through a line that misbehaves.
add_executable(host_test tests/windows/host_test.c tests/windows/checks.c)
target_include_directories(host_test PRIVATE tests)
target_link_libraries(host_test PRIVATE version)
add_executable(line_faults tests/windows/line_faults.c tests/windows/checks.c)
add_executable(host_threads tests/windows/host_threads.c tests/windows/checks.c)
foreach(program host_test line_faults host_threads)
  target_link_options(${program} PRIVATE -static)
endforeach()

# The export table of each DLL: exactly the 18 names at ordinals 1 to 18.
math(EXPR acidcom_width "${CMAKE_SIZEOF_VOID_P} * 8")
add_custom_target(check_exports
  COMMAND ${CMAKE_COMMAND} -E env OBJDUMP=${CMAKE_OBJDUMP} WIDTH=${acidcom_width}
          ${CMAKE_SOURCE_DIR}/tests/windows/check_exports.sh
          $<TARGET_FILE:ACIDCOM2> $<TARGET_FILE:ACIDCOM1>
  DEPENDS ACIDCOM2 ACIDCOM1
  COMMENT "Checking the export tables of ACIDCOM2.DLL and ACIDCOM1.DLL"
  VERBATIM)

# Timing of readings under Wine, run by hand (bench/run_wine_bench.sh).
add_executable(wine_bench bench/wine_bench.c)
target_link_options(wine_bench PRIVATE -static)

# The host example of the host authors' guide, built from the guide's own
# text, so that what a host author copies is what the Windows tests run.
set(readme_mark "<!-- host example, built by the Windows tests -->")
file(READ docs/hosts.md readme)
string(FIND "${readme}" "${readme_mark}" readme_at)
if(readme_at LESS 0)
  message(FATAL_ERROR "docs/hosts.md has no block after \"${readme_mark}\"")
endif()
string(SUBSTRING "${readme}" ${readme_at} -1 readme)
string(FIND "${readme}" "```c\n" readme_at)
math(EXPR readme_at "${readme_at} + 5")
string(SUBSTRING "${readme}" ${readme_at} -1 readme)
string(FIND "${readme}" "```" readme_at)
string(SUBSTRING "${readme}" 0 ${readme_at} readme)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/readme_host_example.c CONTENT "${readme}" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS docs/hosts.md)
add_executable(readme_host_example ${CMAKE_BINARY_DIR}/readme_host_example.c)
target_link_options(readme_host_example PRIVATE -static)
