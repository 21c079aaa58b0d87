# Installs the build into a fresh prefix, checks the layout, then builds and
# runs a small host twice: once through find_package(MoxTrace CONFIG), once
# with the flags that pkg-config gives.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

include(${CMAKE_CURRENT_LIST_DIR}/InstallCheck.cmake)

install_and_expect(${BUILD_DIR} ${prefix} include/MoxTrace.h bin/moxlog
  ${LIBDIR}/libmoxtrace.so ${LIBDIR}/cmake/MoxTrace/MoxTraceConfig.cmake
  ${LIBDIR}/pkgconfig/moxtrace.pc share/man/man1/moxlog.1 share/doc/moxtrace/report-rules.md)

set(ENV{LD_LIBRARY_PATH} ${prefix}/${LIBDIR})

# The CMake package.
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/consumer
  -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
run(${WORK_DIR}/consumer/host)
if(NOT run_output STREQUAL "handed out once\n")
  message(FATAL_ERROR "the host built with the CMake package printed: ${run_output}")
endif()

# The pkg-config file, found where the tree was installed.
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
run(pkg-config --cflags --libs moxtrace)
separate_arguments(flags UNIX_COMMAND "${run_output}")
run(${CXX} -std=c++17 ${CONSUMER_DIR}/host.cc ${flags} -o ${WORK_DIR}/host-pc)
run(${WORK_DIR}/host-pc)
if(NOT run_output STREQUAL "handed out once\n")
  message(FATAL_ERROR "the host built with pkg-config printed: ${run_output}")
endif()

# The README's host, from the installed package only: built, run beside its
# MoxTraceCfg.ini with MOXTRACE_DEBUG=1, and its log read by the installed
# moxlog.
set(host_build ${WORK_DIR}/minimal_host)
run(${CMAKE_COMMAND} -S ${MINIMAL_HOST_DIR} -B ${host_build}
  -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX})
run(${CMAKE_COMMAND} --build ${host_build})
file(WRITE ${host_build}/MoxTraceCfg.ini "[GLOBALINFO]\nTraceFileRoot=${host_build}/logs/\n"
  "[AUDIO_ENGINE_MODULE]\ntracemode=open\ntracefilename=audio_engine.log\n"
  "[MOX_REPORT_MODULE]\ntracemode=open\ntracefilename=mox_report.log\ntracelevel=1\n")
set(ENV{MOXTRACE_LOG_KEY} 0123456789abcdeffedcba9876543210)
set(ENV{MOXTRACE_DEBUG} 1)
execute_process(COMMAND ${host_build}/minimal_host RESULT_VARIABLE status
  ERROR_VARIABLE debug_lines)
unset(ENV{MOXTRACE_DEBUG})
# The report's dump opens MOX_REPORT_MODULE by itself.
set(opened "MoxTrace: AUDIO_ENGINE_MODULE: opened ${host_build}/logs/audio_engine.log\n"
  "MoxTrace: MOX_REPORT_MODULE: opened ${host_build}/logs/mox_report.log\n")
string(CONCAT opened ${opened})
if(NOT status EQUAL 0 OR NOT debug_lines STREQUAL opened)
  message(FATAL_ERROR "the minimal host gave ${status} and said: ${debug_lines}")
endif()
run(${prefix}/bin/moxlog decode ${host_build}/logs/audio_engine.log)
string(REGEX REPLACE "\\[[0-9:]+\\]\t" "" messages "${run_output}")
if(NOT messages STREQUAL "call 1: started\nframe 1 sent\nframe 2 sent\nframe 3 sent\n")
  message(FATAL_ERROR "the minimal host's log reads: ${run_output}")
endif()
run(${prefix}/bin/moxlog report ${host_build}/logs/mox_report.log)
