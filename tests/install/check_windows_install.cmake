# Installs the Windows build into a fresh prefix, checks that both import
# libraries lie beside each other, and links the C host, built by clang in
# Microsoft mode against the installed header, with the installed
# MoxTrace.lib.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

include(${CMAKE_CURRENT_LIST_DIR}/InstallCheck.cmake)

install_and_expect(${BUILD_DIR} ${prefix} include/MoxTrace.h bin/MoxTrace.dll
  bin/MoxTrace.dll.debug
  ${LIBDIR}/libMoxTrace.dll.a ${LIBDIR}/MoxTrace.lib
  ${LIBDIR}/cmake/MoxTrace/MoxTraceConfig.cmake)

# The installed header comes first; the host's freestanding runtime
# declarations come from the tests.
run(${CLANG} --target=i686-pc-windows-msvc -ffreestanding -nostdlibinc -x c -std=c99
  -Wall -Wextra -Wpedantic -Werror -I${prefix}/include -I${TESTS_DIR}
  -c ${TESTS_DIR}/windows/c_host.c -o ${WORK_DIR}/c_host.obj)
run(${LLD_LINK} /nologo /nodefaultlib /entry:HostMain /subsystem:console
  ${WORK_DIR}/c_host.obj ${prefix}/${LIBDIR}/MoxTrace.lib ${RUNTIME_LIB}
  /out:${WORK_DIR}/c_host.exe)
