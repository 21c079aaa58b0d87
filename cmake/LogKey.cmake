# The log key built into the library, checked when the build is configured:
# 32 hexadecimal digits, white space anywhere ignored (the texts that the
# library and moxlog take), or empty for none. A bad key stops the
# configuration with a message that never repeats the key.

# Sets `out` to the key's digits without white space; stops on a bad key.
function(moxtrace_normalize_log_key key out)
  string(REGEX REPLACE "[ \t\r\n]" "" digits "${key}")
  if(NOT digits STREQUAL "" AND NOT digits MATCHES "^[0-9A-Fa-f]+$")
    message(FATAL_ERROR "MOXTRACE_DEFAULT_LOG_KEY holds characters other than hex digits "
                        "and white space; give 32 hex digits (moxlog keygen makes one) or "
                        "leave it empty")
  endif()
  string(LENGTH "${digits}" length)
  if(NOT length EQUAL 0 AND NOT length EQUAL 32)
    message(FATAL_ERROR "MOXTRACE_DEFAULT_LOG_KEY has ${length} hex digits, not 32; give "
                        "32 hex digits (moxlog keygen makes one) or leave it empty")
  endif()
  set(${out} "${digits}" PARENT_SCOPE)
endfunction()

# Run as a script (cmake -DKEY=... -P LogKey.cmake) for the tests.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  moxtrace_normalize_log_key("${KEY}" digits)
  message(STATUS "MOXTRACE_DEFAULT_LOG_KEY accepted")
endif()
