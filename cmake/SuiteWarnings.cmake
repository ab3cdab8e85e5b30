# Warnings as errors in our own code only.
function(suite_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# A program of the suite: built into the suite folder.
function(suite_program target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${SUITE_DIR})
  suite_warnings(${target})
endfunction()
