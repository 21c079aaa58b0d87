# Hosts of the Microsoft ABI without an SDK: clang for the i686-pc-windows-msvc
# target, freestanding, linked by lld-link against import libraries that the
# project makes from .def files. No program links before a host names its
# runtime, so CMake's checks compile and archive only.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
find_program(_moxtrace_clang NAMES clang-14 clang REQUIRED)
find_program(_moxtrace_clangxx NAMES clang++-14 clang++ REQUIRED)
find_program(_moxtrace_lld_link NAMES lld-link-14 lld-link REQUIRED)
# CMake's Windows platform for clang enables the resource compiler; the
# versioned name is the one llvm-14 installs (the bare name comes from another
# package).
find_program(_moxtrace_llvm_rc NAMES llvm-rc-14 llvm-rc REQUIRED)
set(CMAKE_C_COMPILER ${_moxtrace_clang})
set(CMAKE_CXX_COMPILER ${_moxtrace_clangxx})
set(CMAKE_C_COMPILER_TARGET i686-pc-windows-msvc)
set(CMAKE_CXX_COMPILER_TARGET i686-pc-windows-msvc)
set(CMAKE_LINKER ${_moxtrace_lld_link})
set(CMAKE_RC_COMPILER ${_moxtrace_llvm_rc})
set(CMAKE_C_COMPILER_WORKS TRUE)
set(CMAKE_CXX_COMPILER_WORKS TRUE)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_C_FLAGS_INIT "-ffreestanding -nostdlibinc")
set(CMAKE_CXX_FLAGS_INIT "-ffreestanding -nostdlibinc -fno-exceptions")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld-link")
# No SDK: none of the system's import libraries that CMake would name.
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "")
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "")
