# Reads a Windows module's export and import tables with the MinGW objdump
# and fails on any export but EXPORT (default GetPluginFactory), on any import
# from a DLL that is neither a Windows system DLL nor the C runtime, and, given
# a VST 3 BUNDLE, on one that is not laid out as hosts expect.
#   cmake -DOBJDUMP=<objdump> [-DBUNDLE=<qvfx_hipass.vst3 folder>] [-DMODULE=<file>] [-DEXPORT=<name>]
#         -P check_dll_tables.cmake
# MODULE defaults to the bundle's own module file.
if(NOT EXPORT)
  set(EXPORT GetPluginFactory)
endif()
if(MODULE)
  set(module ${MODULE})
else()
  set(module ${BUNDLE}/Contents/x86_64-win/qvfx_hipass.vst3)
endif()
if(NOT EXISTS ${module})
  message(FATAL_ERROR "no module file at ${module}")
endif()
if(BUNDLE AND NOT IS_DIRECTORY ${BUNDLE}/Contents/Resources)
  message(FATAL_ERROR "no Contents/Resources folder in ${BUNDLE}")
endif()
# Nothing in it but the optional description of the module for hosts.
if(BUNDLE)
  file(GLOB resources RELATIVE ${BUNDLE}/Contents/Resources ${BUNDLE}/Contents/Resources/*)
  list(REMOVE_ITEM resources moduleinfo.json)
endif()
if(resources)
  message(FATAL_ERROR "Contents/Resources holds more than moduleinfo.json: ${resources}")
endif()

execute_process(COMMAND ${OBJDUMP} -p ${module} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} -p ${module} failed")
endif()

# Imports: one "DLL Name: X" line per imported DLL.
string(REGEX MATCHALL "DLL Name: [^\n]+" import_lines "${dump}")
set(allowed_imports
  "^(kernel32|user32|advapi32|ntdll|bcrypt|ws2_32|shell32|ole32)\\.dll$"
  "^api-ms-win-(core|crt)-[a-z0-9-]+\\.dll$"
  "^(msvcrt|ucrtbase)\\.dll$")
set(imports "")
foreach(line IN LISTS import_lines)
  string(REGEX REPLACE "DLL Name: " "" dll "${line}")
  string(STRIP "${dll}" dll)
  list(APPEND imports ${dll})
  string(TOLOWER "${dll}" lower)
  set(ok FALSE)
  foreach(pattern IN LISTS allowed_imports)
    if(lower MATCHES "${pattern}")
      set(ok TRUE)
    endif()
  endforeach()
  if(NOT ok)
    message(FATAL_ERROR "the module imports ${dll}, which is neither a Windows system DLL nor the C runtime")
  endif()
endforeach()
if(NOT imports)
  message(FATAL_ERROR "no import table found in the objdump output")
endif()

# Exports: the name table after "[Ordinal/Name Pointer] Table", one
# "[   n] Name" line per exported name, up to the next blank line.
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" at)
if(at LESS 0)
  message(FATAL_ERROR "the module has no export name table")
endif()
string(SUBSTRING "${dump}" ${at} -1 tail)
string(FIND "${tail}" "\n\n" end)
if(end GREATER 0)
  string(SUBSTRING "${tail}" 0 ${end} tail)
endif()
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" export_lines "${tail}")
set(exports "")
foreach(line IN LISTS export_lines)
  string(REGEX REPLACE "^\\[ *[0-9]+\\] " "" name "${line}")
  string(STRIP "${name}" name)
  list(APPEND exports ${name})
endforeach()
if(NOT exports STREQUAL EXPORT)
  message(FATAL_ERROR "the module must export ${EXPORT} alone; it exports: ${exports}")
endif()
message(STATUS "exports: ${exports}; imports: ${imports}")
