# Compiles two one-line files with exactly the include folders and definitions
# of one layer's target: one including a header the layer may use (it must
# compile, so that the folders are right) and one including a header of a
# layer it may not use (it must fail, for that header and no other reason).
#   cmake -DCOMPILER=... -DINCLUDES=a|b -DDEFINES=X|Y -DALLOWED=h -DFORBIDDEN=h -DWORK=dir -P include_check.cmake
foreach(v COMPILER INCLUDES ALLOWED FORBIDDEN WORK)
  if(NOT DEFINED ${v} OR "${${v}}" STREQUAL "")
    message(FATAL_ERROR "include_check: ${v} not given")
  endif()
endforeach()
string(REPLACE "|" ";" includes "${INCLUDES}")
string(REPLACE "|" ";" defines "${DEFINES}")
set(flags -std=c++17 -fsyntax-only)
foreach(i ${includes})
  list(APPEND flags -I${i})
endforeach()
foreach(d ${defines})
  list(APPEND flags -D${d})
endforeach()
file(MAKE_DIRECTORY ${WORK})

function(compile header result output)
  string(MAKE_C_IDENTIFIER "${header}" stem)
  set(source ${WORK}/${stem}.cpp)
  file(WRITE ${source} "#include \"${header}\"\n")
  execute_process(COMMAND ${COMPILER} ${flags} -c ${source}
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(${result} ${code} PARENT_SCOPE)
  set(${output} "${out}" PARENT_SCOPE)
endfunction()

compile("${ALLOWED}" code out)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the allowed include \"${ALLOWED}\" does not compile:\n${out}")
endif()
compile("${FORBIDDEN}" code out)
if(code EQUAL 0)
  message(FATAL_ERROR "the forbidden include \"${FORBIDDEN}\" compiles")
endif()
string(FIND "${out}" "${FORBIDDEN}" named)
if(named EQUAL -1 OR NOT out MATCHES "No such file|file not found")
  message(FATAL_ERROR "the forbidden include failed for another reason:\n${out}")
endif()
message(STATUS "\"${FORBIDDEN}\" is out of reach: ${out}")
