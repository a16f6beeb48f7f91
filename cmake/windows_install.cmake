# Installation of a Windows build, and the download made from it: the DLLs in
# bin/, their import libraries for mingw-w64 and MSVC in lib/, the header in
# include/. acidcom.exe and the companion DLL belong in bin/ beside the DLLs.
install(TARGETS ACIDCOM2 ACIDCOM1
  RUNTIME DESTINATION bin
  ARCHIVE DESTINATION lib)
install(FILES ${CMAKE_BINARY_DIR}/ACIDCOM2.lib ${CMAKE_BINARY_DIR}/ACIDCOM1.lib DESTINATION lib)
install(FILES ${CMAKE_SOURCE_DIR}/include/acidcom.h DESTINATION include)
# acidcom.exe beside the DLLs, which it loads from its own folder.
install(TARGETS acidcom RUNTIME DESTINATION bin)

include(cmake/windows_download.cmake)
