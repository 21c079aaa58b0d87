# Brings the Windows build that the interop test runs up to date: configures
# it with the mingw preset when it has never been configured, then builds it.
#   cmake -DSOURCE_DIR=... -DBUILD_DIR=... -P BuildWindowsTree.cmake
if(NOT EXISTS ${BUILD_DIR}/CMakeCache.txt)
  execute_process(
    COMMAND ${CMAKE_COMMAND} --preset mingw -G Ninja -B ${BUILD_DIR}
    WORKING_DIRECTORY ${SOURCE_DIR}
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "configuring the Windows build in ${BUILD_DIR} failed")
  endif()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "building the Windows build in ${BUILD_DIR} failed")
endif()
