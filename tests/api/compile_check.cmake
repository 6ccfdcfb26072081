# Compiles one source against the public header alone, into a folder of its
# own: the check never builds in the folder of the build that runs it, which
# other tests are using meanwhile.
#   cmake -DCOMPILER=... -DINCLUDE=dir -DSOURCE=file -DWORK=dir -P compile_check.cmake
foreach(v COMPILER INCLUDE SOURCE WORK)
  if(NOT DEFINED ${v} OR "${${v}}" STREQUAL "")
    message(FATAL_ERROR "compile_check: ${v} not given")
  endif()
endforeach()
file(MAKE_DIRECTORY ${WORK})
get_filename_component(stem "${SOURCE}" NAME_WE)
execute_process(COMMAND ${COMPILER} -std=c++17 -Wall -Wextra -I${INCLUDE} -c ${SOURCE} -o ${WORK}/${stem}.o
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(REMOVE ${WORK}/${stem}.o)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "${SOURCE} does not compile against ${INCLUDE}:\n${out}")
endif()
