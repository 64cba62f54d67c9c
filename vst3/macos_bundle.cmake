# macOS: qvfx_hipass.vst3/Contents/MacOS/qvfx_hipass, a loadable bundle
# (MH_BUNDLE) with the bundle's Info.plist and PkgInfo beside it. Only the
# factory, the bundle entry and exit and the text parser are exported; it
# links libSystem alone.
set(QV_BUNDLE_ARCH_DIR ${QV_BUNDLE_DIR}/Contents/MacOS)
set_target_properties(qvfx_hipass PROPERTIES
  PREFIX "" SUFFIX ""
  LIBRARY_OUTPUT_DIRECTORY ${QV_BUNDLE_ARCH_DIR}
  LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/exports_macos.txt)
target_link_options(qvfx_hipass PRIVATE
  -Wl,-exported_symbols_list,${CMAKE_CURRENT_SOURCE_DIR}/exports_macos.txt
  -Wl,-dead_strip -Wl,-dead_strip_dylibs -Wl,-undefined,error)

include(${PROJECT_SOURCE_DIR}/cmake/macos_bundle_files.cmake)
qv_write_macos_bundle_files(${QV_BUNDLE_DIR})
