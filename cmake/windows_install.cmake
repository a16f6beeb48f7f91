# SPDX-License-Identifier: MIT
# Installation of a Windows build, and the download made from it: the DLLs in
# bin/, their import libraries for mingw-w64 and MSVC in lib/, the header in
# include/; the companion DLL beside them, with its own, and libacidcom.h.
# acidcom.exe belongs in bin/ beside the DLLs, the Python package in python/,
# the hosts that README-windows.txt builds in examples/, the calls by
# signature in docs/, the licence at the top.
install(TARGETS ACIDCOM2 ACIDCOM1 libacidcom
  RUNTIME DESTINATION bin
  ARCHIVE DESTINATION lib)
install(FILES ${CMAKE_BINARY_DIR}/ACIDCOM2.lib ${CMAKE_BINARY_DIR}/ACIDCOM1.lib ${CMAKE_BINARY_DIR}/libacidcom.lib
  DESTINATION lib)
install(FILES ${CMAKE_SOURCE_DIR}/include/acidcom.h ${CMAKE_SOURCE_DIR}/include/libacidcom.h DESTINATION include)
# acidcom.exe beside the DLLs, which it loads from its own folder.
install(TARGETS acidcom RUNTIME DESTINATION bin)
# The Python package as pip installs it (`py -m pip install .\python`), which
# finds the DLLs through ACIDCOM_LIBRARY_DIR.
install(FILES python/pyproject.toml python/example.py DESTINATION python)
install(DIRECTORY python/acidcom DESTINATION python PATTERN __pycache__ EXCLUDE)

install(FILES examples/read_meter.c examples/ReadMeter.cs DESTINATION examples)
install(FILES docs/call-by-signature.md DESTINATION docs)
# The licence at the top of the download, under a name that Notepad opens.
install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)

include(cmake/windows_download.cmake)
