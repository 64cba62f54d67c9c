# Code that goes into the plug-in module: no exceptions, no RTTI, nothing that
# needs the C++ runtime library, every symbol hidden unless marked for export;
# on Linux, the C library's functions bound to versions glibc 2.17 has.
function(qv_module_code target)
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti -fno-threadsafe-statics
                                           -fvisibility=hidden -fvisibility-inlines-hidden)
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    target_compile_options(${target} PRIVATE -include ${PROJECT_SOURCE_DIR}/cmake/glibc_baseline.h)
  endif()
endfunction()
