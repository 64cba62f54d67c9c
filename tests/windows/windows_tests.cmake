# Tests of the Windows build alone: the DLL's export and import tables and the
# bundle layout, and the DllMain entry and exit on a test DLL.

if(CMAKE_OBJDUMP)
  set(QV_OBJDUMP ${CMAKE_OBJDUMP})
else()
  find_program(QV_OBJDUMP x86_64-w64-mingw32-objdump REQUIRED)
endif()
set(QV_CHECK_DLL ${CMAKE_COMMAND} -DOBJDUMP=${QV_OBJDUMP})
# Every format's module; the VST 3 bundle's layout too.
get_property(formats GLOBAL PROPERTY QV_BUILT_FORMATS)
foreach(format IN LISTS formats)
  get_property(target GLOBAL PROPERTY QV_FORMAT_${format}_TARGET)
  get_property(exports GLOBAL PROPERTY QV_FORMAT_${format}_EXPORTS)
  set(layout)
  if(format STREQUAL vst3)
    set(layout -DBUNDLE=${QV_BUNDLE_DIR})
  endif()
  add_test(NAME ${format}_module_dll_exports_and_imports
           COMMAND ${QV_CHECK_DLL} ${layout} -DMODULE=$<TARGET_FILE:${target}> -DEXPORT=${exports}
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/windows/check_dll_tables.cmake)
endforeach()

# The platform unit once more, as a test DLL that also exports its paths, the
# path cutting and a way to call DllMain, laid out in two test bundles beside
# the test program: in place (with Contents/Resources), and under a folder
# chain that takes the module file's path beyond twice MAX_PATH.
set(QV_ENTRY_BUNDLES module_entry_win_bundles)
set(bundles ${CMAKE_CURRENT_BINARY_DIR}/${QV_ENTRY_BUNDLES})
string(REPEAT "long_folder_" 8 segment)
set(longLayout "${segment}1\\\\${segment}2\\\\${segment}3\\\\${segment}4\\\\${segment}5\\\\${segment}6")
string(REPLACE "\\\\" "/" longLayoutDir "${longLayout}")
set(inPlace ${bundles}/in_place/qvfx_test.vst3)
set(longBundle ${bundles}/${longLayoutDir}/qvfx_test.vst3)

add_library(module_entry_win_library MODULE ${PROJECT_SOURCE_DIR}/vst3/platform_win.cpp ${PROJECT_SOURCE_DIR}/vst3/module_paths.cpp module_paths_probe.cpp
                                            windows/dll_main_probe.cpp)
target_link_options(module_entry_win_library PRIVATE -static-libgcc)
qv_module_code(module_entry_win_library)
set_target_properties(module_entry_win_library PROPERTIES PREFIX "" OUTPUT_NAME qvfx_test SUFFIX ".vst3"
                      LIBRARY_OUTPUT_DIRECTORY ${inPlace}/Contents/x86_64-win)
add_custom_command(TARGET module_entry_win_library POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${inPlace}/Contents/Resources ${longBundle}/Contents/x86_64-win
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:module_entry_win_library> ${longBundle}/Contents/x86_64-win/
  VERBATIM)

add_executable(module_entry_win_test windows/module_entry_win_test.cpp)
target_link_libraries(module_entry_win_test PRIVATE GTest::gtest_main)
target_compile_definitions(module_entry_win_test PRIVATE QV_TEST_BUNDLES="${QV_ENTRY_BUNDLES}"
                           QV_TEST_LONG_LAYOUT="${longLayout}")
add_dependencies(module_entry_win_test module_entry_win_library)
gtest_discover_tests(module_entry_win_test DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)

# The checker itself must refuse a DLL with exports beyond the factory.
add_test(NAME module_dll_check_rejects_extra_exports
         COMMAND ${QV_CHECK_DLL} -DBUNDLE=${inPlace} -DMODULE=$<TARGET_FILE:module_entry_win_library>
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/windows/check_dll_tables.cmake)
set_tests_properties(module_dll_check_rejects_extra_exports PROPERTIES
                     PASS_REGULAR_EXPRESSION "must export GetPluginFactory alone")
