# The build's version. A release is the project's version (project() in the
# top CMakeLists.txt) once CHANGELOG.md dates that version's section
# ("## 1.4.0 (2027-01-15)"); a build between releases, on its way to that
# version, is marked "-dev" ("1.4.0-dev"). Sets QV_VERSION, and
# QV_DEBIAN_VERSION with "~dev", which Debian sorts before the release.
#
# Also a script that prints them, for the release scripts:
#   cmake -DFORM=plain|debian|number -P cmake/version.cmake
set(root ${CMAKE_CURRENT_LIST_DIR}/..)
if(CMAKE_SCRIPT_MODE_FILE)
  file(STRINGS ${root}/CMakeLists.txt project REGEX "^project\\(qvfx_hipass VERSION [0-9.]+ ")
  string(REGEX REPLACE "^project\\(qvfx_hipass VERSION ([0-9.]+) .*" "\\1" PROJECT_VERSION "${project}")
endif()
string(REPLACE "." "\\." escaped ${PROJECT_VERSION})
file(STRINGS ${root}/CHANGELOG.md released REGEX "^## ${escaped} \\([0-9]+-[0-9]+-[0-9]+\\)$")
if(released)
  set(QV_VERSION ${PROJECT_VERSION})
  set(QV_DEBIAN_VERSION ${PROJECT_VERSION})
else()
  set(QV_VERSION ${PROJECT_VERSION}-dev)
  set(QV_DEBIAN_VERSION ${PROJECT_VERSION}~dev)
endif()
if(NOT CMAKE_SCRIPT_MODE_FILE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${root}/CHANGELOG.md)
else()
  if(FORM STREQUAL "debian")
    message(NOTICE ${QV_DEBIAN_VERSION})
  elseif(FORM STREQUAL "number")
    message(NOTICE ${PROJECT_VERSION})
  else()
    message(NOTICE ${QV_VERSION})
  endif()
endif()
