# Warnings for the project's own targets: our code builds without any.
function(orvo_enable_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(ORVO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
option(ORVO_WERROR "Treat warnings in the project's own code as errors" OFF)
