# Code that goes into the plug-in module: no exceptions, no RTTI, nothing that
# needs the C++ runtime library, every symbol hidden unless marked for export.
function(qv_module_code target)
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti -fno-threadsafe-statics
                                           -fvisibility=hidden -fvisibility-inlines-hidden)
endfunction()
