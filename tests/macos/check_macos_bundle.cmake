# cmake -DLIPO=... -DBUNDLE=... [-DDESCRIPTION=...] -DIDENTIFIER=... -DVERSION=... -P check_macos_bundle.cmake
# Fails unless the universal bundle holds exactly the x86_64 and arm64 slices
# in Contents/MacOS/qvfx_hipass, the bundle's Info.plist (with IDENTIFIER) and PkgInfo, and, given DESCRIPTION, the module
# description made from this machine's build; VERSION is the project's.
cmake_minimum_required(VERSION 3.25)
foreach(var LIPO BUNDLE IDENTIFIER VERSION)
  if(NOT ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
set(module ${BUNDLE}/Contents/MacOS/qvfx_hipass)

execute_process(COMMAND ${LIPO} -archs ${module} OUTPUT_VARIABLE archs RESULT_VARIABLE failed
                ERROR_VARIABLE errors OUTPUT_STRIP_TRAILING_WHITESPACE)
if(failed)
  message(FATAL_ERROR "${LIPO} failed on ${module}: ${errors}")
endif()
separate_arguments(archs UNIX_COMMAND "${archs}")
list(SORT archs)
if(NOT archs STREQUAL "arm64;x86_64")
  message(FATAL_ERROR "${module} holds the slices [${archs}], expected exactly [arm64;x86_64]")
endif()

file(READ ${BUNDLE}/Contents/Info.plist plist)
set(entries CFBundleExecutable qvfx_hipass CFBundleIdentifier ${IDENTIFIER} CFBundlePackageType BNDL
            CFBundleSignature "????" CFBundleShortVersionString ${VERSION} CFBundleVersion ${VERSION})
foreach(index RANGE 0 11 2)
  list(SUBLIST entries ${index} 2 entry)
  list(GET entry 0 key)
  list(GET entry 1 value)
  string(REGEX MATCH "<key>${key}</key>[ \t\r\n]*<string>([^<]*)</string>" found "${plist}")
  if(NOT found OR NOT CMAKE_MATCH_1 STREQUAL value)
    message(FATAL_ERROR "Info.plist: ${key} is \"${CMAKE_MATCH_1}\", expected \"${value}\"")
  endif()
endforeach()

file(READ ${BUNDLE}/Contents/PkgInfo pkgInfo)
if(NOT pkgInfo STREQUAL "BNDL????")
  message(FATAL_ERROR "PkgInfo holds \"${pkgInfo}\", expected \"BNDL????\"")
endif()

if(DESCRIPTION)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${BUNDLE}/Contents/Resources/moduleinfo.json ${DESCRIPTION}
                  RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "Contents/Resources/moduleinfo.json is missing or differs from ${DESCRIPTION}")
  endif()
endif()
message(STATUS "${BUNDLE}: slices [${archs}], Info.plist, PkgInfo and the description as expected")
