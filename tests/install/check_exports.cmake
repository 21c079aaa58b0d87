# The shared library's dynamic symbols are its API alone: the C functions of
# include/MoxTrace.h and CMoxReport (its members, vtable and type
# information); no internal name, no test seam, nothing of the standard
# library.
#   cmake -DNM=nm -DLIBRARY=libmoxtrace.so -P check_exports.cmake
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
set(functions OpenMoxLogFile CloseMoxLogFile MoxLog MoxLogForFuncTrace MoxSetLogKey
  EncryptLogRecord DecryptLogRecord TeaEncryptBlock TeaDecryptBlock MoxTraceLastError)
set(needed ${functions} _ZN10CMoxReportC1Ev _ZN10CMoxReportD0Ev _ZTV10CMoxReport
  _ZTI10CMoxReport _ZTS10CMoxReport)
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(found "")
set(foreign "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^.* " "" name "${line}")
  list(APPEND found ${name})
  list(FIND functions ${name} at)
  if(at EQUAL -1 AND NOT name MATCHES "^_Z(N10CMoxReport|T[VIS]10CMoxReport$)")
    list(APPEND foreign ${name})
  endif()
endforeach()
foreach(name IN LISTS needed)
  list(FIND found ${name} at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${LIBRARY} does not export ${name}")
  endif()
endforeach()
if(foreign)
  message(FATAL_ERROR "${LIBRARY} exports names beyond its API: ${foreign}")
endif()
message(STATUS "${LIBRARY}: the API alone")
