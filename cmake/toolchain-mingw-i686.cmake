# Cross-builds the 32-bit Windows DLL with Debian's MinGW-w64 (i686). The
# -posix compilers carry std::thread (winpthreads), which the tests use;
# MoxTrace.dll itself is linked with the runtime of the win32 thread model
# (scripts/link-without-threads), so that no thread library goes into it.
# The library's own code is compiled by clang for the same target, and the
# DLL linked by lld with a PDB, unless MOXTRACE_DLL_COMPILER=gcc
# (cmake/WindowsImage.cmake); the test programs are GCC's either way.
# Programs run under Wine through scripts/wine-run, so ctest and test
# discovery work as on Linux.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# C99 printf family from the MinGW-w64 runtime instead of msvcrt's, so that
# bounded formatting cuts and terminates as on Linux.
set(CMAKE_CXX_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1")
set(CMAKE_C_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1")

# libgcc and libstdc++ (and winpthreads, where a test uses it) go inside every
# binary: the DLL and the test programs need only the system's DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

get_filename_component(_moxtrace_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${_moxtrace_root}/scripts/wine-run")
