# Tests of the loadable module: the built file's exports and needs, its factory
# loaded as a host loads it, one whole host session (also under valgrind), and
# the POSIX entry and exit on a test library in test bundles.

# Test support: a malloc interposer that counts blocks and injects failures.
add_library(qv_heap_watch STATIC heap_watch.cpp)

# Tests that load the built modules (never linked in), of every format built
# here: QV_<FORMAT>_BUNDLE names each one's bundle (QV_VST3_BUNDLE, ...),
# complete, and QV_BUILT_FORMATS lists them ("vst3,clap,..."); QV_MODULE_FILE
# and QV_CLAP_FILE are the VST 3 and CLAP module files themselves.
function(qv_add_module_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE qv_host qv_test_support GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE QV_MODULE_FILE="$<TARGET_FILE:qvfx_hipass>"
                                              QV_CLAP_FILE="$<TARGET_FILE:qvfx_hipass_clap>")
  get_property(formats GLOBAL PROPERTY QV_BUILT_FORMATS)
  foreach(format IN LISTS formats)
    string(TOUPPER ${format} upper)
    get_property(bundle GLOBAL PROPERTY QV_FORMAT_${format}_BUNDLE)
    get_property(complete GLOBAL PROPERTY QV_FORMAT_${format}_COMPLETE)
    target_compile_definitions(${name} PRIVATE QV_${upper}_BUNDLE="${bundle}")
    add_dependencies(${name} ${complete})
  endforeach()
  list(JOIN formats "," formats)
  target_compile_definitions(${name} PRIVATE QV_BUILT_FORMATS="${formats}")
  if(TARGET qv_au_host)
    target_link_libraries(${name} PRIVATE qv_au_host)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endfunction()

qv_add_module_test(module_factory_test module_factory_test.cpp)
target_link_libraries(module_factory_test PRIVATE qv_heap_watch)

# Careless and hostile hosts: the module against itself driven the ordinary way.
qv_add_module_test(module_hostile_host_test module_hostile_host_test.cpp)
target_link_libraries(module_hostile_host_test PRIVATE qv_engine)

# The session compares against the engine, linked in directly. No allocation
# hook here: valgrind must see every allocation.
qv_add_module_test(module_session_test module_session_test.cpp)
target_link_libraries(module_session_test PRIVATE qv_engine)

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  if(CMAKE_NM)
    set(QV_NM ${CMAKE_NM})
  else()
    find_program(QV_NM nm REQUIRED)
  endif()
  if(CMAKE_READELF)
    set(QV_READELF ${CMAKE_READELF})
  else()
    find_program(QV_READELF readelf REQUIRED)
  endif()
  set(QV_CHECK_EXPORTS ${CMAKE_COMMAND} -DNM=${QV_NM} -DREADELF=${QV_READELF})
  # Every format's module (a stand-in is no module of this system's): its
  # entries alone, the same needs.
  get_property(formats GLOBAL PROPERTY QV_BUILT_FORMATS)
  foreach(format IN LISTS formats)
    get_property(target GLOBAL PROPERTY QV_FORMAT_${format}_TARGET)
    get_property(exports GLOBAL PROPERTY QV_FORMAT_${format}_EXPORTS)
    get_property(standIn GLOBAL PROPERTY QV_FORMAT_${format}_STAND_IN)
    list(JOIN exports "," exports)
    if(NOT standIn)
      add_test(NAME ${format}_module_exports_and_needs
               COMMAND ${QV_CHECK_EXPORTS} -DMODULE=$<TARGET_FILE:${target}> -DEXPORTS=${exports}
                       -DMACHINE=${CMAKE_SYSTEM_PROCESSOR} -P ${CMAKE_CURRENT_SOURCE_DIR}/check_module_exports.cmake)
    endif()
  endforeach()

  # Every multiplication and addition rounded on its own: no fused
  # instruction in the module, also where the processor has one (aarch64, the
  # -march=x86-64-v3 build). The check must refuse a library that has one.
  if(CMAKE_OBJDUMP)
    set(QV_OBJDUMP ${CMAKE_OBJDUMP})
  else()
    find_program(QV_OBJDUMP objdump REQUIRED)
  endif()
  foreach(format IN LISTS formats)
    get_property(target GLOBAL PROPERTY QV_FORMAT_${format}_TARGET)
    add_test(NAME ${format}_module_has_no_fused_multiply_add
             COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${QV_OBJDUMP} -DMODULE=$<TARGET_FILE:${target}>
                     -P ${CMAKE_CURRENT_SOURCE_DIR}/check_no_fused_multiply_add.cmake)
  endforeach()
  add_library(qv_fused_probe MODULE fused_probe.cpp)
  set_source_files_properties(fused_probe.cpp PROPERTIES COMPILE_OPTIONS "-ffp-contract=fast;-O2")
  add_test(NAME fused_multiply_add_check_rejects_a_fused_library
           COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${QV_OBJDUMP} -DMODULE=$<TARGET_FILE:qv_fused_probe>
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/check_no_fused_multiply_add.cmake)
  set_tests_properties(fused_multiply_add_check_rejects_a_fused_library PROPERTIES
                       PASS_REGULAR_EXPRESSION "fused multiply-add found")

  find_program(QV_VALGRIND valgrind)
  if(QV_VALGRIND)
    add_test(NAME module_session_valgrind
             COMMAND ${QV_VALGRIND} --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect
                     $<TARGET_FILE:module_session_test> --gtest_filter=ModuleSession.*)
  else()
    message(STATUS "valgrind not found: the module session is not run under it")
  endif()
endif()

# qv_add_module_entry_test(<name> ENTRY <symbol> EXIT <symbol> [ARCH_DIR <folder>] [DEFINITIONS <definition>...]
#                          [TEST_PREFIX <prefix of the CTest names>])
# Compiles the POSIX platform unit once more, with DEFINITIONS, into a test
# library that also exports its module-wide paths and path cutting; lays it
# out in test bundles under the build tree (in place with Contents/Resources,
# without Resources, a symbolic link to the bundle folder, a symbolic link to
# the module file) and runs the entry and exit tests on it, calling the entry
# and exit by the given export names.
function(qv_add_module_entry_test name)
  cmake_parse_arguments(ARG "" "ENTRY;EXIT;ARCH_DIR;TEST_PREFIX" "DEFINITIONS" ${ARGN})
  if(NOT ARG_ARCH_DIR)
    set(ARG_ARCH_DIR ${CMAKE_SYSTEM_PROCESSOR}-linux)
  endif()
  set(library ${name}_library)
  set(bundles ${CMAKE_CURRENT_BINARY_DIR}/${name}_bundles)
  set(inPlace ${bundles}/in_place/qvfx_test.vst3)
  set(noResources ${bundles}/no_resources/qvfx_test.vst3)
  set(linkedFile ${bundles}/linked_file/qvfx_test.vst3)

  add_library(${library} MODULE ${PROJECT_SOURCE_DIR}/vst3/platform_posix.cpp ${PROJECT_SOURCE_DIR}/vst3/module_paths.cpp
    module_paths_probe.cpp)
  target_compile_definitions(${library} PRIVATE ${ARG_DEFINITIONS})
  target_link_libraries(${library} PRIVATE ${CMAKE_DL_LIBS})
  qv_module_code(${library})
  set_target_properties(${library} PROPERTIES PREFIX "" OUTPUT_NAME qvfx_test
                        LIBRARY_OUTPUT_DIRECTORY ${inPlace}/Contents/${ARG_ARCH_DIR})
  set(file $<TARGET_FILE_NAME:${library}>)
  add_custom_command(TARGET ${library} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${inPlace}/Contents/Resources ${noResources}/Contents/${ARG_ARCH_DIR}
            ${linkedFile}/Contents/${ARG_ARCH_DIR} ${bundles}/linked_bundle
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${library}> ${noResources}/Contents/${ARG_ARCH_DIR}/${file}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${bundles}/linked_bundle/qvfx_test.vst3 ${linkedFile}/Contents/${ARG_ARCH_DIR}/${file}
    COMMAND ${CMAKE_COMMAND} -E create_symlink ${inPlace} ${bundles}/linked_bundle/qvfx_test.vst3
    COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:${library}> ${linkedFile}/Contents/${ARG_ARCH_DIR}/${file}
    VERBATIM)

  add_executable(${name} module_entry_test.cpp)
  target_link_libraries(${name} PRIVATE qv_heap_watch GTest::gtest_main ${CMAKE_DL_LIBS})
  target_compile_definitions(${name} PRIVATE QV_ENTRY_SYMBOL="${ARG_ENTRY}" QV_EXIT_SYMBOL="${ARG_EXIT}"
                             QV_TEST_BUNDLES="${bundles}" QV_TEST_ARCH_DIR="${ARG_ARCH_DIR}" QV_TEST_MODULE_FILE="${file}")
  add_dependencies(${name} ${library})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_PREFIX "${ARG_TEST_PREFIX}")
endfunction()

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  qv_add_module_entry_test(module_entry_test ENTRY ModuleEntry EXIT ModuleExit)
  # The macOS build's bundleEntry and bundleExit on the same POSIX unit, laid
  # out as in a macOS bundle, so that code path runs here too.
  qv_add_module_entry_test(module_entry_macos_test ENTRY bundleEntry EXIT bundleExit ARCH_DIR MacOS
                           DEFINITIONS QV_MACOS_ENTRY_NAMES TEST_PREFIX macOS.)
  # The checker itself must fail on a module that needs a newer glibc.
  add_test(NAME module_exports_check_rejects_newer_glibc
           COMMAND ${QV_CHECK_EXPORTS} -DMODULE=$<TARGET_FILE:qvfx_hipass> -DGLIBC_MAX=2.2
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/check_module_exports.cmake)
  set_tests_properties(module_exports_check_rejects_newer_glibc PROPERTIES
                       PASS_REGULAR_EXPRESSION "above the GLIBC_2.2 it may need")
  # The checker itself must fail on a module with exports beyond the four.
  add_test(NAME module_exports_check_rejects_extra_exports
           COMMAND ${QV_CHECK_EXPORTS} -DMODULE=$<TARGET_FILE:module_entry_test_library>
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/check_module_exports.cmake)
  set_tests_properties(module_exports_check_rejects_extra_exports PROPERTIES
                       PASS_REGULAR_EXPRESSION "expected exactly")
endif()

# Careless and hostile hosts of the CLAP module.
qv_add_module_test(clap_hostile_host_test clap_hostile_host_test.cpp)
