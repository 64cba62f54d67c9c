# qv_write_macos_bundle_files(<bundle folder> [<identifier>]): the bundle's
# Contents/Info.plist and Contents/PkgInfo, for the macOS build on a Mac and
# for the universal bundles made here. The identifier defaults to the VST 3
# bundle's; the CLAP bundle has its own.
function(qv_write_macos_bundle_files bundle)
  set(QV_BUNDLE_IDENTIFIER com.velmoran.qvfx_hipass)
  if(ARGC GREATER 1)
    set(QV_BUNDLE_IDENTIFIER ${ARGV1})
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/vst3/Info.plist.in ${bundle}/Contents/Info.plist @ONLY)
  file(WRITE ${bundle}/Contents/PkgInfo "BNDL????")
endfunction()
