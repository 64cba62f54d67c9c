# The plug-in's formats, listed once. A format is a folder (vst3/, clap/,
# lv2/, au/) and its name here: the folder's format.cmake says what the
# format's module is called, what a host is given and where it is built; its
# CMakeLists.txt makes the module with qv_add_format_module(). What goes
# through every format follows this list: the macOS universal bundles, the
# release archives and packages, the module tests, the render-hash test and
# qvfx-render's choice of loader.
set(QV_FORMATS vst3 clap lv2 au)

# Whether the linker keeps the static libraries' symbols out (Zig's does not).
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT CMAKE_SCRIPT_MODE_FILE)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -Wl,--exclude-libs,ALL QV_LINKER_EXCLUDES_LIBS)
endif()

# A text of the plug-in's description (shared/plugin_description.h), read
# where the build needs it: `inline constexpr char <name>[] = "<text>";`.
function(qv_description_text out name)
  file(STRINGS ${PROJECT_SOURCE_DIR}/shared/plugin_description.h line
       REGEX "^inline constexpr char ${name}\\[\\] = \"[^\"]*\";$")
  if(NOT line)
    message(FATAL_ERROR "shared/plugin_description.h has no text ${name}")
  endif()
  string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" text "${line}")
  set(${out} ${text} PARENT_SCOPE)
endfunction()

# A name the description defines: `#define <name> <value>`.
function(qv_description_define out name)
  file(STRINGS ${PROJECT_SOURCE_DIR}/shared/plugin_description.h line REGEX "^#define ${name} [A-Za-z0-9_]+$")
  if(NOT line)
    message(FATAL_ERROR "shared/plugin_description.h defines no ${name}")
  endif()
  string(REGEX REPLACE "^#define ${name} " "" value "${line}")
  set(${out} ${value} PARENT_SCOPE)
endfunction()

# Sets FORMAT_TARGET, FORMAT_BUNDLE, FORMAT_SYSTEMS, FORMAT_INSTALL,
# FORMAT_STAND_IN and FORMAT_EXPORTS_<system> (for Linux, Windows and Darwin:
# the C names the module exports there) from <format>/format.cmake in the
# caller's scope.
macro(qv_format_facts format)
  set(format_exports_Darwin)
  set(format_exports_Windows)
  include(${PROJECT_SOURCE_DIR}/${format}/format.cmake)
  set(FORMAT_TARGET ${format_target})
  set(FORMAT_BUNDLE ${format_bundle})
  set(FORMAT_SYSTEMS ${format_systems})
  set(FORMAT_INSTALL ${format_install})
  set(FORMAT_STAND_IN ${format_stand_in})
  set(FORMAT_EXPORTS_Linux ${format_exports})
  foreach(system Darwin Windows)
    if(format_exports_${system})
      set(FORMAT_EXPORTS_${system} ${format_exports_${system}})
    else()
      set(FORMAT_EXPORTS_${system} ${format_exports})
    endif()
  endforeach()
endmacro()

# The formats built for macOS, whose universal bundles the mac preset makes.
function(qv_macos_formats out)
  set(formats)
  foreach(format IN LISTS QV_FORMATS)
    qv_format_facts(${format})
    if("Darwin" IN_LIST FORMAT_SYSTEMS)
      list(APPEND formats ${format})
    endif()
  endforeach()
  set(${out} ${formats} PARENT_SCOPE)
endfunction()

# qv_add_format_module(<format> SOURCES <source>... [LINK <library>...]
#                      [MODULE_DIR_Linux <folder>] [MODULE_DIR_Windows <folder>] [SUFFIX_Windows <suffix>]
#                      [BUNDLE_IS_MODULE] [STAND_IN])
# The format's code as an object library qv_<format>_objects (its folder its
# layer, on qv_shared; built as module code), the same as a static library
# qv_<format> for the tests, and its module, FORMAT_TARGET, in its bundle:
# on macOS <bundle>/Contents/MacOS/qvfx_hipass, elsewhere
# <bundle>/<MODULE_DIR_<system>>/qvfx_hipass<suffix>, or the bundle file itself
# (BUNDLE_IS_MODULE). Only the format's exports leave it (on Windows those
# the source marks dllexport); on Linux it needs libc and libm alone, binds the C library's
# functions to versions glibc 2.17 has and must resolve every other name. A
# STAND_IN is a build for the tests of a module made for another system: its
# names from that system stay unresolved, it is not installed. The module is
# recorded for what follows the list (QV_BUILT_FORMATS and
# QV_FORMAT_<format>_TARGET, _BUNDLE, _EXPORTS, _STAND_IN, _COMPLETE).
function(qv_add_format_module format)
  cmake_parse_arguments(PARSE_ARGV 1 arg "BUNDLE_IS_MODULE;STAND_IN"
                        "MODULE_DIR_Linux;MODULE_DIR_Windows;SUFFIX_Windows" "SOURCES;LINK")
  qv_format_facts(${format})
  set(objects qv_${format}_objects)
  add_library(${objects} OBJECT ${arg_SOURCES})
  target_link_libraries(${objects} PUBLIC qv_shared ${arg_LINK})
  qv_layer_folder(${objects} PUBLIC ${format})
  qv_module_code(${objects})
  add_library(qv_${format} STATIC $<TARGET_OBJECTS:${objects}>)
  target_link_libraries(qv_${format} PUBLIC ${objects})

  set(target ${FORMAT_TARGET})
  set(bundle ${PROJECT_BINARY_DIR}/${FORMAT_BUNDLE})
  add_library(${target} MODULE $<TARGET_OBJECTS:${objects}>)
  target_link_libraries(${target} PRIVATE qv_shared ${arg_LINK})
  set(exports ${FORMAT_EXPORTS_${CMAKE_SYSTEM_NAME}})
  set(suffix ${CMAKE_SHARED_MODULE_SUFFIX})
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${format}_exports)
  if(APPLE)
    set(dir ${bundle}/Contents/MacOS)
    set(suffix "")
    list(TRANSFORM exports PREPEND _ OUTPUT_VARIABLE names)
    list(JOIN names "\n" names)
    file(WRITE ${generated}.txt "${names}\n")
    target_link_options(${target} PRIVATE -Wl,-exported_symbols_list,${generated}.txt
                        -Wl,-dead_strip -Wl,-dead_strip_dylibs -Wl,-undefined,error)
  elseif(WIN32)
    # Exported by their dllexport marks; the C and C++ runtimes linked in.
    set(dir ${bundle}/${arg_MODULE_DIR_Windows})
    if(arg_SUFFIX_Windows)
      set(suffix ${arg_SUFFIX_Windows})
    endif()
    target_link_options(${target} PRIVATE -static-libgcc -static-libstdc++ -Wl,--exclude-all-symbols)
  else()
    set(dir ${bundle}/${arg_MODULE_DIR_Linux})
    list(JOIN exports ";\n    " names)
    file(WRITE ${generated}.map "{\n  global:\n    ${names};\n  local:\n    *;\n};\n")
    # (Zig's linker, which links the module built by Zig's clang, takes no
    # --exclude-libs: the version script alone keeps the static libraries'
    # symbols in there.)
    target_link_options(${target} PRIVATE -static-libgcc -Wl,--version-script=${generated}.map
                        $<$<BOOL:${QV_LINKER_EXCLUDES_LIBS}>:-Wl,--exclude-libs,ALL> -Wl,--as-needed)
    if(NOT arg_STAND_IN)
      target_link_options(${target} PRIVATE -Wl,--no-undefined -Wl,-z,defs)
    endif()
  endif()
  if(arg_BUNDLE_IS_MODULE AND NOT APPLE)
    get_filename_component(dir ${bundle} DIRECTORY)
    get_filename_component(name ${bundle} NAME_WE)
    get_filename_component(suffix ${bundle} LAST_EXT)
  else()
    set(name qvfx_hipass)
  endif()
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${name} SUFFIX "${suffix}"
                                             LIBRARY_OUTPUT_DIRECTORY ${dir})

  if(NOT arg_STAND_IN)
    if(arg_BUNDLE_IS_MODULE AND NOT APPLE)
      install(TARGETS ${target} LIBRARY DESTINATION ${FORMAT_INSTALL})
    else()
      install(DIRECTORY ${bundle} DESTINATION ${FORMAT_INSTALL} USE_SOURCE_PERMISSIONS)
    endif()
  endif()
  set_property(GLOBAL APPEND PROPERTY QV_BUILT_FORMATS ${format})
  set_property(GLOBAL PROPERTY QV_FORMAT_${format}_TARGET ${target})
  set_property(GLOBAL PROPERTY QV_FORMAT_${format}_BUNDLE ${bundle})
  set_property(GLOBAL PROPERTY QV_FORMAT_${format}_EXPORTS ${exports})
  set_property(GLOBAL PROPERTY QV_FORMAT_${format}_STAND_IN ${arg_STAND_IN})
  # The target after which the bundle is complete; a format whose bundle
  # holds more than its module names its own.
  set_property(GLOBAL PROPERTY QV_FORMAT_${format}_COMPLETE ${target})
endfunction()

# qv_bundle_plist(<format> <module target> <bundle folder>): the bundle's
# Contents/Info.plist and PkgInfo, written from the plug-in's description by
# qvfx-bundle-plist (tools/), a tool of the build machine, after the module is built.
# A build whose tools cannot run (the macOS slices made here) leaves them to
# the universal bundles' step, which runs a build of the tool for this machine.
function(qv_bundle_plist format target bundle)
  if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:qvfx-bundle-plist> ${format} ${bundle}
    COMMENT "Describing ${bundle} in Contents/Info.plist" VERBATIM)
  add_dependencies(${target} qvfx-bundle-plist)
endfunction()

# In script mode, for the release scripts: for SYSTEM (Linux, Windows or
# Darwin), one line per format built there, "<format> <bundle> <install folder>".
#   cmake -DSYSTEM=Linux -P cmake/formats.cmake
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
  set(PROJECT_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/..)
  foreach(format IN LISTS QV_FORMATS)
    qv_format_facts(${format})
    if(SYSTEM IN_LIST FORMAT_SYSTEMS)
      message(NOTICE "${format} ${FORMAT_BUNDLE} ${FORMAT_INSTALL}")
    endif()
  endforeach()
endif()
