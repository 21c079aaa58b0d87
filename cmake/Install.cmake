# Install layout: the header, the library, the reader, a CMake package and a
# pkg-config file.
include(CMakePackageConfigHelpers)

install(TARGETS moxtrace EXPORT MoxTraceTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES include/MoxTrace.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(WIN32)
  install(FILES ${MOXTRACE_MSVC_IMPORT_LIBRARY} DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
install(EXPORT MoxTraceTargets NAMESPACE MoxTrace::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/MoxTrace)

# The Microsoft import library, relative to the prefix, for the package to
# hand to Microsoft-ABI hosts.
set(MOXTRACE_PACKAGE_MSVC_LIB "")
if(WIN32)
  set(MOXTRACE_PACKAGE_MSVC_LIB ${CMAKE_INSTALL_LIBDIR}/MoxTrace.lib)
endif()
# The DLL's debug files (MoxTrace.pdb, unless GCC built it, and
# MoxTrace.dll.debug), relative to the prefix, for hosts that ship symbols
# beside the DLL.
set(MOXTRACE_PACKAGE_DEBUG_FILES "")
if(WIN32)
  set(MOXTRACE_PACKAGE_DEBUG_FILES ${CMAKE_INSTALL_BINDIR}/MoxTrace.dll.debug)
  if(MOXTRACE_DLL_PDB_NAME)
    list(PREPEND MOXTRACE_PACKAGE_DEBUG_FILES ${CMAKE_INSTALL_BINDIR}/${MOXTRACE_DLL_PDB_NAME})
  endif()
endif()
configure_package_config_file(cmake/MoxTraceConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/MoxTraceConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/MoxTrace)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/MoxTraceConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/MoxTraceConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/MoxTraceConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/MoxTrace)

# The pkg-config file finds the prefix from where it lies itself.
file(RELATIVE_PATH MOXTRACE_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" MOXTRACE_PC_TO_PREFIX "${MOXTRACE_PC_TO_PREFIX}")
# -l names the library that is installed: libmoxtrace.so on Linux, the
# import library libMoxTrace.dll.a for MinGW.
get_target_property(MOXTRACE_PC_LIBRARY moxtrace OUTPUT_NAME)
if(NOT MOXTRACE_PC_LIBRARY)
  set(MOXTRACE_PC_LIBRARY moxtrace)
endif()
configure_file(cmake/moxtrace.pc.in ${CMAKE_CURRENT_BINARY_DIR}/moxtrace.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/moxtrace.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
