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
