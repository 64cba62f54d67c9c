# qv_write_macos_bundle_files(<bundle folder>): the bundle's Contents/Info.plist
# and Contents/PkgInfo, for the macOS build on a Mac and for the universal
# bundle made here.
function(qv_write_macos_bundle_files bundle)
  set(QV_BUNDLE_IDENTIFIER com.velmoran.qvfx_hipass)
  configure_file(${PROJECT_SOURCE_DIR}/vst3/Info.plist.in ${bundle}/Contents/Info.plist @ONLY)
  file(WRITE ${bundle}/Contents/PkgInfo "BNDL????")
endfunction()
