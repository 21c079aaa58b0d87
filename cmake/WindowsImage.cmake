# MoxTrace.dll as Windows products ship: a version resource made from the
# project's version, no symbols or debug information in the DLL itself, and
# those beside it for a crash dump's debugger. clang (the default) compiles
# the DLL's code and lld links it: the debug information is CodeView, and lld
# writes MoxTrace.pdb, which the DLL's debug directory names, for Visual
# Studio, WinDbg and llvm-symbolizer; and DWARF, in MoxTrace.dll.debug,
# which the DLL names in its .gnu_debuglink section, for gdb. With
# MOXTRACE_DLL_COMPILER=gcc, GCC and GNU ld build it, with the DWARF file
# only. (GNU ld always
# makes the import table and the resources writable, whatever the objects'
# section flags ask, and objcopy keeps them so: scripts/pe-finish marks them
# read-only after the strip.) Either way the test programs are GCC's, and
# link the same objects.
set(MOXTRACE_DLL_COMPILER clang CACHE STRING
  "Compiler of MoxTrace.dll in the MinGW build: clang (with a PDB) or gcc (DWARF)")
set_property(CACHE MOXTRACE_DLL_COMPILER PROPERTY STRINGS clang gcc)
if(NOT MOXTRACE_DLL_COMPILER MATCHES "^(clang|gcc)$")
  message(FATAL_ERROR "MOXTRACE_DLL_COMPILER is clang or gcc, not '${MOXTRACE_DLL_COMPILER}'")
endif()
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
# (clang's compiles see no folder of this machine at all:
# scripts/compile-with-clang.)
if(MOXTRACE_DLL_COMPILER STREQUAL "gcc")
  target_compile_options(moxtrace_objects PRIVATE
    -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
    -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
  target_compile_options(moxtrace PRIVATE
    -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
    -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
endif()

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
set(MOXTRACE_PDB_FILE "")
# objcopy stamps what it writes with the clock unless SOURCE_DATE_EPOCH
# says otherwise: zero for both, the DLL's own stamp comes after.
set(MOXTRACE_OBJCOPY ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${CMAKE_OBJCOPY})
if(MOXTRACE_DLL_COMPILER STREQUAL "clang")
  # clang compiles the library's code against GCC's C++ headers, for the DLL
  # and for the test programs that link the same objects; lld links the DLL
  # with GCC's start-up files and runtime (scripts/compile-with-clang and
  # scripts/link-without-threads say how).
  find_program(MOXTRACE_DLL_CLANG NAMES clang++-14 clang++ REQUIRED)
  find_program(MOXTRACE_DLL_LLD NAMES ld.lld-14 ld.lld REQUIRED)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-libgcc-file-name
    OUTPUT_VARIABLE _moxtrace_libgcc OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  get_filename_component(_moxtrace_gcc_dir ${_moxtrace_libgcc} DIRECTORY)
  # The compiles and the link name the source folder through this link.
  file(CREATE_LINK ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/moxtrace-source SYMBOLIC)
  set_target_properties(moxtrace_objects moxtrace PROPERTIES CXX_COMPILER_LAUNCHER
    "${PROJECT_SOURCE_DIR}/scripts/compile-with-clang;${MOXTRACE_DLL_CLANG};${_moxtrace_gcc_dir};${PROJECT_SOURCE_DIR}")
  set_property(TARGET moxtrace APPEND PROPERTY LINK_DEPENDS
    ${PROJECT_SOURCE_DIR}/scripts/link-without-threads)
  set_property(TARGET moxtrace PROPERTY RULE_LAUNCH_LINK
    "${PROJECT_SOURCE_DIR}/scripts/link-without-threads --lld=${MOXTRACE_DLL_LLD} --source=${PROJECT_SOURCE_DIR}")

  # The PDB beside the DLL. The debug directory names it without a folder
  # (a debugger looks beside the module and on its symbol path), and its
  # GUID, like the DLL's bytes, comes from a hash of the output (-Brepro),
  # so that a build in another folder gives the same DLL. With a PDB, lld
  # also keeps the DWARF (the library's, which clang writes beside the
  # CodeView, and that of GCC's static runtime) and a symbol table in the
  # image: they go into MoxTrace.dll.debug, as in GCC's build, and the strip
  # takes them out of the DLL and leaves the debug directory.
  #
  # The source files that it names are relative to the source folder, as in
  # GCC's DWARF; lld makes every relative path absolute unless
  # -pdbsourcepath gives the base, ".". The link runs in the build folder,
  # where the DLL and the PDB are written.
  set(MOXTRACE_PDB_FILE ${CMAKE_CURRENT_BINARY_DIR}/MoxTrace.pdb)
  find_program(MOXTRACE_LLVM_OBJCOPY NAMES llvm-objcopy-14 llvm-objcopy REQUIRED)
  target_link_options(moxtrace PRIVATE -Wl,--pdb=MoxTrace.pdb
    -Wl,--Xlink=-pdbaltpath:MoxTrace.pdb -Wl,--Xlink=-pdbsourcepath:.
    -Wl,--Xlink=-Brepro)
  # GCC exports the type information of an exported class with its vtable;
  # clang for MinGW exports the vtable only. A MinGW host's class derived
  # from CMoxReport, and its typeid and dynamic_cast, need it.
  target_link_options(moxtrace PRIVATE
    "SHELL:-Xlinker --Xlink=-export:_ZTI10CMoxReport,DATA")
  # llvm-objcopy's strip keeps the debug directory in place; GNU objcopy
  # writes the DWARF file that gdb reads.
  add_custom_command(TARGET moxtrace POST_BUILD
    COMMAND ${MOXTRACE_OBJCOPY} --only-keep-debug $<TARGET_FILE:moxtrace> ${MOXTRACE_DEBUG_FILE}
    COMMAND ${MOXTRACE_LLVM_OBJCOPY} --strip-all --add-gnu-debuglink=${MOXTRACE_DEBUG_FILE}
      $<TARGET_FILE:moxtrace>
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/pe-finish $<TARGET_FILE:moxtrace>
    COMMENT "MoxTrace.dll: its symbols in MoxTrace.pdb and MoxTrace.dll.debug; stripped, stamped"
    VERBATIM)
  install(FILES ${MOXTRACE_PDB_FILE} DESTINATION ${CMAKE_INSTALL_BINDIR})
else()
  add_custom_command(TARGET moxtrace POST_BUILD
    COMMAND ${MOXTRACE_OBJCOPY} --only-keep-debug $<TARGET_FILE:moxtrace> ${MOXTRACE_DEBUG_FILE}
    COMMAND ${MOXTRACE_OBJCOPY} --strip-all --add-gnu-debuglink=${MOXTRACE_DEBUG_FILE}
      $<TARGET_FILE:moxtrace>
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/pe-finish $<TARGET_FILE:moxtrace> ${CMAKE_NM}
      ${MOXTRACE_DEBUG_FILE}
    COMMENT "MoxTrace.dll: debug information into MoxTrace.dll.debug, stripped, stamped"
    VERBATIM)

  # No thread library in the DLL: it is linked with the C++ runtime of the
  # win32 thread model (see scripts/link-without-threads).
  set_property(TARGET moxtrace PROPERTY RULE_LAUNCH_LINK
    ${PROJECT_SOURCE_DIR}/scripts/link-without-threads)
endif()
install(FILES ${MOXTRACE_DEBUG_FILE} DESTINATION ${CMAKE_INSTALL_BINDIR})
# The PDB's name, for the tests and the install check, or "".
set(MOXTRACE_DLL_PDB_NAME "")
if(MOXTRACE_PDB_FILE)
  get_filename_component(MOXTRACE_DLL_PDB_NAME ${MOXTRACE_PDB_FILE} NAME)
endif()

# What the static C++ runtime would keep after FreeLibrary, given back at the
# unload (platform/win32/RuntimeRelease.cc): the linker wraps the two calls
# that make the unwinder's semaphore.
target_sources(moxtrace PRIVATE ${PROJECT_SOURCE_DIR}/platform/win32/RuntimeRelease.cc)
target_link_options(moxtrace PRIVATE
  -Wl,--wrap=_imp__CreateSemaphoreW@16 -Wl,--wrap=__register_frame_info)

# No free while the process is ending, when a thread that ExitProcess ended
# may hold the heap's lock (platform/win32/FreeAtProcessEnd.cc).
target_sources(moxtrace PRIVATE ${PROJECT_SOURCE_DIR}/platform/win32/FreeAtProcessEnd.cc)
target_link_options(moxtrace PRIVATE -Wl,--wrap=free)

# The DLL's own allocation functions, which fall back on a reserve when the
# heap refuses (platform/win32/ReserveAllocation.cc). Only the DLL has them:
# the test programs link the library statically and keep the standard ones.
target_sources(moxtrace PRIVATE ${PROJECT_SOURCE_DIR}/platform/win32/ReserveAllocation.cc)
target_include_directories(moxtrace PRIVATE ${PROJECT_SOURCE_DIR})
moxtrace_set_warnings(moxtrace)
