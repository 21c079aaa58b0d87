# What both install checks share: running a command that must succeed, and
# installing the build into a fresh prefix that must then hold given paths.

# Runs the command; a failure ends the check with its output. What it
# printed is left in `run_output`.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGN}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

# Installs `build_dir` into `prefix`, emptied first, and checks that each
# path given after them, relative to the prefix, is there.
function(install_and_expect build_dir prefix)
  file(REMOVE_RECURSE ${prefix})
  run(${CMAKE_COMMAND} --install ${build_dir} --prefix ${prefix})
  foreach(path ${ARGN})
    if(NOT EXISTS ${prefix}/${path})
      message(FATAL_ERROR "not installed: ${path}")
    endif()
  endforeach()
endfunction()
