# Warnings for every target of the project, and the sanitizers of a build.
function(moxtrace_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wconversion
    -Wsign-conversion -Wshadow -Wformat=2)
  if(MOXTRACE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

if(MOXTRACE_SANITIZE)
  add_compile_options(-fsanitize=${MOXTRACE_SANITIZE} -fno-omit-frame-pointer
    -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${MOXTRACE_SANITIZE})
endif()
