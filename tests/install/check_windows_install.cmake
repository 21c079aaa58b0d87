# Installs the Windows build into a fresh prefix, after building the DLL's
# target alone with its Microsoft import library gone (the target makes
# every file that its install rule needs), and checks that both import
# libraries lie beside each other. Then hosts link the installed tree the
# ways hosts do, and run under Wine:
# - the C host, built by clang in Microsoft mode against the installed
#   header, linked by hand with the installed MoxTrace.lib;
# - a CMake host project through find_package(MoxTrace), once with clang in
#   Microsoft mode (a toolchain file with lld-link) and once with MinGW; it
#   copies the debug files that the package names beside its host;
# - a MinGW C host built with the flags that pkg-config gives;
# - the README's minimal host, as a MinGW host through find_package and as a
#   Microsoft-mode one with no C runtime at all.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

include(${CMAKE_CURRENT_LIST_DIR}/InstallCheck.cmake)

file(REMOVE ${BUILD_DIR}/MoxTrace.lib)
run(${CMAKE_COMMAND} --build ${BUILD_DIR} --target moxtrace)
set(debug_files bin/MoxTrace.dll.debug)
if(PDB_NAME)
  list(APPEND debug_files bin/${PDB_NAME})
endif()
install_and_expect(${BUILD_DIR} ${prefix} include/MoxTrace.h bin/MoxTrace.dll ${debug_files}
  ${LIBDIR}/libMoxTrace.dll.a ${LIBDIR}/MoxTrace.lib
  ${LIBDIR}/cmake/MoxTrace/MoxTraceConfig.cmake ${LIBDIR}/pkgconfig/moxtrace.pc)

# The installed header comes first; the host's freestanding runtime
# declarations come from the tests.
run(${CLANG} --target=i686-pc-windows-msvc -ffreestanding -nostdlibinc -x c -std=c99
  -Wall -Wextra -Wpedantic -Werror -I${prefix}/include -I${TESTS_DIR}
  -c ${TESTS_DIR}/windows/c_host.c -o ${WORK_DIR}/c_host.obj)
run(${LLD_LINK} /nologo /nodefaultlib /entry:HostMain /subsystem:console
  ${WORK_DIR}/c_host.obj ${prefix}/${LIBDIR}/MoxTrace.lib ${RUNTIME_LIB}
  /out:${WORK_DIR}/c_host.exe)

# Runs each host given after `dir` there, beside a copy of the installed
# DLL; each must print `expected`'s line for it and end with 0.
function(run_hosts dir)
  file(COPY ${prefix}/bin/MoxTrace.dll DESTINATION ${dir})
  foreach(host ${ARGN})
    run(${WINE_RUN} ${dir}/${host}.exe)
    if(NOT run_output MATCHES "^(C\\+\\+ host: handed out once|C host: calls answered)\n$")
      message(FATAL_ERROR "${dir}/${host}.exe printed: ${run_output}")
    endif()
  endforeach()
endfunction()

# The CMake package, for both kinds of host: HOST_PROJECT builds the targets
# cxx_host and c_host from nothing but the installed tree.
set(host_project ${HOST_PROJECT})
run(${CMAKE_COMMAND} -S ${host_project} -B ${WORK_DIR}/msvc_hosts -G Ninja
  -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_TOOLCHAIN_FILE=${TESTS_DIR}/install/msvc-clang-toolchain.cmake
  -DCMAKE_PREFIX_PATH=${prefix}
  "-DMOXTRACE_HOST_RUNTIME=${RUNTIME_LIB};${KERNEL_LIB}"
  -DMOXTRACE_HOST_INCLUDE=${TESTS_DIR})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/msvc_hosts)
run_hosts(${WORK_DIR}/msvc_hosts cxx_host c_host)
# The package names the debug files, which the host project copied.
foreach(file ${debug_files})
  get_filename_component(name ${file} NAME)
  if(NOT EXISTS ${WORK_DIR}/msvc_hosts/${name})
    message(FATAL_ERROR "the package's MOXTRACE_DEBUG_FILES gave no ${name}")
  endif()
endforeach()

# The MinGW toolchain looks for packages in its own root only, so the
# package's folder is named.
run(${CMAKE_COMMAND} -S ${host_project} -B ${WORK_DIR}/mingw_hosts -G Ninja
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=${MINGW_TOOLCHAIN}
  -DMoxTrace_DIR=${prefix}/${LIBDIR}/cmake/MoxTrace)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/mingw_hosts)
run_hosts(${WORK_DIR}/mingw_hosts cxx_host c_host)

# The pkg-config file, found where the tree was installed.
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
run(pkg-config --cflags --libs moxtrace)
separate_arguments(flags UNIX_COMMAND "${run_output}")
file(MAKE_DIRECTORY ${WORK_DIR}/pc_host)
run(${MINGW_CC} -std=c99 -Wall -Wextra -Werror ${host_project}/host.c ${flags}
  -o ${WORK_DIR}/pc_host/c_host.exe)
run_hosts(${WORK_DIR}/pc_host c_host)

# The README's host as a MinGW host: built through find_package(MoxTrace)
# from the installed tree only, run under Wine beside its MoxTraceCfg.ini
# with MOXTRACE_DEBUG=1.
set(host_build ${WORK_DIR}/minimal_host)
run(${CMAKE_COMMAND} -S ${MINIMAL_HOST_DIR} -B ${host_build}
  -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DMoxTrace_DIR=${prefix}/${LIBDIR}/cmake/MoxTrace)
run(${CMAKE_COMMAND} --build ${host_build})
string(REPLACE "/" "\\" wine_logs "Z:${host_build}/logs/")
file(WRITE ${host_build}/MoxTraceCfg.ini "[GLOBALINFO]\r\nTraceFileRoot=${wine_logs}\r\n"
  "[AUDIO_ENGINE_MODULE]\r\ntracemode=open\r\ntracefilename=audio_engine.log\r\n")
set(ENV{MOXTRACE_LOG_KEY} 0123456789abcdeffedcba9876543210)
set(ENV{MOXTRACE_DEBUG} 1)
execute_process(COMMAND ${WINE_RUN} ${host_build}/minimal_host.exe RESULT_VARIABLE status
  ERROR_VARIABLE debug_lines)
unset(ENV{MOXTRACE_DEBUG})
# Without a MOX_REPORT_MODULE section, the report's dump says why it is not
# written; the host still gets its report.
string(FIND "${debug_lines}" "MoxTrace: AUDIO_ENGINE_MODULE: opened ${wine_logs}audio_engine.log"
  opened)
if(NOT status EQUAL 0 OR opened EQUAL -1)
  message(FATAL_ERROR "the MinGW minimal host gave ${status} and said: ${debug_lines}")
endif()
file(SIZE ${host_build}/logs/audio_engine.log log_size)
if(log_size EQUAL 0)
  message(FATAL_ERROR "the MinGW minimal host wrote an empty log")
endif()

# The same host in Microsoft mode: clang against the installed header with no
# C runtime's headers or libraries at all, linked with the installed
# MoxTrace.lib only, and run beside the MinGW host's configuration.
run(${CLANG} --target=i686-pc-windows-msvc -ffreestanding -nostdlibinc -x c++ -std=c++17
  -fno-exceptions -fno-rtti -Wall -Wextra -Werror -I${prefix}/include
  -c ${MINIMAL_HOST_DIR}/minimal_host.cc -o ${host_build}/minimal_host_msvc.obj)
run(${LLD_LINK} /nologo /nodefaultlib /entry:main /subsystem:console
  ${host_build}/minimal_host_msvc.obj ${prefix}/${LIBDIR}/MoxTrace.lib
  /out:${host_build}/minimal_host_msvc.exe)
file(REMOVE ${host_build}/logs/audio_engine.log)
execute_process(COMMAND ${WINE_RUN} ${host_build}/minimal_host_msvc.exe RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT EXISTS ${host_build}/logs/audio_engine.log)
  message(FATAL_ERROR "the Microsoft-mode minimal host gave ${status}")
endif()
