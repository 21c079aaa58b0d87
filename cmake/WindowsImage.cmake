# MoxTrace.dll as Windows products ship: a version resource made from the
# project's version, and no symbols or debug information in the DLL itself.
# Those go into MoxTrace.dll.debug, installed beside it, which the DLL names
# in its .gnu_debuglink section, so that a debugger finds them for a crash
# dump. (GNU ld always makes the import table and the resources writable,
# whatever the objects' section flags ask, and objcopy keeps them so:
# scripts/pe-finish marks them read-only after the strip.)
set(MOXTRACE_COMPANY "MoxTrace" CACHE STRING "Company name in the DLL's version resource")
set(MOXTRACE_COPYRIGHT "Copyright (C) The MoxTrace developers" CACHE STRING
  "Copyright line in the DLL's version resource")
configure_file(${PROJECT_SOURCE_DIR}/platform/win32/MoxTrace.rc.in
  ${CMAKE_CURRENT_BINARY_DIR}/MoxTrace.rc @ONLY)
target_sources(moxtrace PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/MoxTrace.rc)

# Debug information for the separate file; it changes no code.
target_compile_options(moxtrace_objects PRIVATE -g)

# Paths in it relative to the source and build folders, so that a build in
# another folder gives the same debug file, and so the same DLL. The build
# folder's map comes last: GCC tries it first, as it may lie in the source.
target_compile_options(moxtrace_objects PRIVATE
  -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
  -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
target_compile_options(moxtrace PRIVATE
  -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
  -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)

# The image as the system and its tools expect it: Vista's version for the
# system and the subsystem (its functions are imported), NO_SEH with an
# empty SafeSEH table in a load-configuration directory (no code in it
# registers a structured exception handler: platform/win32/LoadConfig.cc),
# and no link time in it. After the strip, scripts/pe-finish points the
# directory entry at the load configuration (GNU ld 2.40 does not), marks
# the import table, the resources, .CRT and .tls read-only, writes
# the time stamp that the source decides (SOURCE_DATE_EPOCH, else a hash of
# the image) and the checksum, so that the same source gives the same bytes.
target_sources(moxtrace PRIVATE ${PROJECT_SOURCE_DIR}/platform/win32/LoadConfig.cc)
target_link_options(moxtrace PRIVATE
  -Wl,--major-os-version=6,--minor-os-version=0
  -Wl,--major-subsystem-version=6,--minor-subsystem-version=0
  -Wl,--no-seh -Wl,--no-insert-timestamp)

set_property(TARGET moxtrace APPEND PROPERTY LINK_DEPENDS
  ${PROJECT_SOURCE_DIR}/scripts/pe-finish)

set(MOXTRACE_DEBUG_FILE ${CMAKE_CURRENT_BINARY_DIR}/MoxTrace.dll.debug)
# objcopy stamps what it writes with the clock unless SOURCE_DATE_EPOCH says
# otherwise: zero for both, the DLL's own stamp comes after.
set(MOXTRACE_OBJCOPY ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${CMAKE_OBJCOPY})
add_custom_command(TARGET moxtrace POST_BUILD
  COMMAND ${MOXTRACE_OBJCOPY} --only-keep-debug $<TARGET_FILE:moxtrace> ${MOXTRACE_DEBUG_FILE}
  COMMAND ${MOXTRACE_OBJCOPY} --strip-all --add-gnu-debuglink=${MOXTRACE_DEBUG_FILE}
    $<TARGET_FILE:moxtrace>
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/pe-finish $<TARGET_FILE:moxtrace> ${CMAKE_NM}
    ${MOXTRACE_DEBUG_FILE}
  COMMENT "MoxTrace.dll: debug information into MoxTrace.dll.debug, stripped, stamped"
  VERBATIM)
install(FILES ${MOXTRACE_DEBUG_FILE} DESTINATION ${CMAKE_INSTALL_BINDIR})

# No thread library in the DLL: it is linked with the C++ runtime of the
# win32 thread model (see scripts/link-without-threads).
set_property(TARGET moxtrace PROPERTY RULE_LAUNCH_LINK
  ${PROJECT_SOURCE_DIR}/scripts/link-without-threads)

# What the static C++ runtime would keep after FreeLibrary, given back at the
# unload (platform/win32/RuntimeRelease.cc): the linker wraps the two calls
# that make the unwinder's semaphore.
target_sources(moxtrace PRIVATE ${PROJECT_SOURCE_DIR}/platform/win32/RuntimeRelease.cc)
target_link_options(moxtrace PRIVATE
  -Wl,--wrap=_imp__CreateSemaphoreW@16 -Wl,--wrap=__register_frame_info)

# The DLL's own allocation functions, which fall back on a reserve when the
# heap refuses (platform/win32/ReserveAllocation.cc). Only the DLL has them:
# the test programs link the library statically and keep the standard ones.
target_sources(moxtrace PRIVATE ${PROJECT_SOURCE_DIR}/platform/win32/ReserveAllocation.cc)
target_include_directories(moxtrace PRIVATE ${PROJECT_SOURCE_DIR})
moxtrace_set_warnings(moxtrace)
