# cmake -DOBJDUMP=... -DMODULE=... [-DOBJDUMP_ARGS=...] -P check_no_fused_multiply_add.cmake
# Fails if the module's code holds a fused multiply-add or multiply-subtract
# (x86-64 vfmadd..., vfnmsub...; arm64 fmadd, fnmsub, fmla, fmls ...): every
# multiplication and addition must be rounded on its own, also where the
# processor offers the fused instruction.
cmake_minimum_required(VERSION 3.25)
foreach(var OBJDUMP MODULE)
  if(NOT ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
execute_process(COMMAND ${OBJDUMP} -d ${OBJDUMP_ARGS} ${MODULE}
                OUTPUT_VARIABLE listing RESULT_VARIABLE failed ERROR_VARIABLE errors)
if(failed OR listing STREQUAL "")
  message(FATAL_ERROR "${OBJDUMP} failed on ${MODULE}: ${errors}")
endif()
string(REGEX MATCHALL "[ \t](vfn?m(add|sub)[a-z0-9]*|vfm(addsub|subadd)[a-z0-9]*|fn?m(add|sub)|fml[as])[ \t][^\n]*"
       fused "${listing}")
if(fused)
  list(LENGTH fused count)
  list(GET fused 0 first)
  message(FATAL_ERROR "fused multiply-add found: ${count} in ${MODULE}, the first:${first}")
endif()
message(STATUS "${MODULE}: no fused multiply-add")
