# The universal macOS bundles, made on Linux (the mac preset): the x86_64 slice
# (macOS 10.13 and later) and the arm64 slice (macOS 11.0 and later) of each
# module, each a cross build of this project (cmake/darwin-*.cmake), joined by
# llvm-lipo into
#   qvfx_hipass.vst3/Contents/MacOS/qvfx_hipass
# beside Contents/Info.plist, Contents/PkgInfo and Contents/Resources/moduleinfo.json, and
#   qvfx_hipass.clap/Contents/MacOS/qvfx_hipass
# beside its own Contents/Info.plist and Contents/PkgInfo. (No LV2 bundle: LV2
# hosts on macOS are few.)
# The description cannot come from the Mac module, which does not run here: a
# build of the module for this machine runs the generator, and its output is
# the Mac module's description too (nothing in it depends on the platform but
# the identifiers' byte order, which macOS shares with Linux).
# The tests check the built file: slices, exports, linked libraries, minimum
# macOS, signature, no fused multiply-add, and the bundle's files.
include(ExternalProject)

find_program(QV_LIPO NAMES llvm-lipo-14 llvm-lipo REQUIRED)
find_program(QV_MACHO_OBJDUMP NAMES llvm-objdump-14 llvm-objdump REQUIRED)

set(QV_BUNDLE_DIR ${PROJECT_BINARY_DIR}/qvfx_hipass.vst3)
set(QV_MAC_MODULE ${QV_BUNDLE_DIR}/Contents/MacOS/qvfx_hipass)
# The release preset adds its own compiler and linker flags to the slices.
set(QV_MACOS_SLICE_CXX_FLAGS "-O3 -DNDEBUG" CACHE STRING "Compiler flags of the macOS slices")
set(QV_MACOS_SLICE_LINKER_FLAGS "" CACHE STRING "Linker flags of the macOS module slices")
set(QV_SLICE_OPTIONS -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF -DQV_WERROR=ON -DCMAKE_BUILD_TYPE=Release
                     "-DCMAKE_CXX_FLAGS_RELEASE=${QV_MACOS_SLICE_CXX_FLAGS}"
                     "-DCMAKE_MODULE_LINKER_FLAGS_RELEASE=${QV_MACOS_SLICE_LINKER_FLAGS}")

set(QV_CLAP_FILE ${PROJECT_BINARY_DIR}/qvfx_hipass.clap)
set(QV_MAC_CLAP_MODULE ${QV_CLAP_FILE}/Contents/MacOS/qvfx_hipass)
set(slices) # of both modules
foreach(arch x86_64 arm64)
  set(sliceDir ${PROJECT_BINARY_DIR}/slices/${arch})
  set(slice ${sliceDir}/qvfx_hipass.vst3/Contents/MacOS/qvfx_hipass)
  set(clapSlice ${sliceDir}/qvfx_hipass.clap/Contents/MacOS/qvfx_hipass)
  ExternalProject_Add(qv_macos_${arch}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${sliceDir}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/darwin-${arch}.cmake ${QV_SLICE_OPTIONS}
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target qvfx_hipass qvfx_hipass_clap
    BUILD_BYPRODUCTS ${slice} ${clapSlice}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
  list(APPEND slices ${slice} ${clapSlice})
endforeach()

set(hostDir ${PROJECT_BINARY_DIR}/description)
set(QV_HOST_DESCRIPTION ${hostDir}/qvfx_hipass.vst3/Contents/Resources/moduleinfo.json)
ExternalProject_Add(qv_macos_description
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${hostDir}
  CMAKE_ARGS -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF -DQV_BUILD_RENDER=OFF -DQV_WERROR=ON
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target qvfx_hipass_moduleinfo
  BUILD_BYPRODUCTS ${QV_HOST_DESCRIPTION}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON)

# Each bundle's module from its two slices.
foreach(format vst3 clap)
  set(bundle ${PROJECT_BINARY_DIR}/qvfx_hipass.${format})
  set(formatSlices ${slices})
  list(FILTER formatSlices INCLUDE REGEX "/qvfx_hipass\\.${format}/")
  add_custom_command(OUTPUT ${bundle}/Contents/MacOS/qvfx_hipass
    COMMAND ${CMAKE_COMMAND} -E make_directory ${bundle}/Contents/MacOS
    COMMAND ${QV_LIPO} -create ${formatSlices} -output ${bundle}/Contents/MacOS/qvfx_hipass
    DEPENDS ${formatSlices} qv_macos_x86_64 qv_macos_arm64
    COMMENT "Joining the x86_64 and arm64 slices into qvfx_hipass.${format}/Contents/MacOS/qvfx_hipass"
    VERBATIM)
endforeach()
set(QV_MAC_DESCRIPTION ${QV_BUNDLE_DIR}/Contents/Resources/moduleinfo.json)
add_custom_command(OUTPUT ${QV_MAC_DESCRIPTION}
  COMMAND ${CMAKE_COMMAND} -E copy ${QV_HOST_DESCRIPTION} ${QV_MAC_DESCRIPTION}
  DEPENDS ${QV_HOST_DESCRIPTION} qv_macos_description
  VERBATIM)
add_custom_target(qvfx_hipass_macos ALL DEPENDS ${QV_MAC_MODULE} ${QV_MAC_DESCRIPTION} ${QV_MAC_CLAP_MODULE})

include(${PROJECT_SOURCE_DIR}/cmake/macos_bundle_files.cmake)
qv_write_macos_bundle_files(${QV_BUNDLE_DIR})
qv_write_macos_bundle_files(${QV_CLAP_FILE} com.velmoran.qvfx_hipass.clap)

enable_testing()
set(checks ${PROJECT_SOURCE_DIR}/tests/macos)
add_test(NAME macos_bundle_slices_and_files
         COMMAND ${CMAKE_COMMAND} -DLIPO=${QV_LIPO} -DBUNDLE=${QV_BUNDLE_DIR} -DDESCRIPTION=${QV_HOST_DESCRIPTION} -DVERSION=${PROJECT_VERSION}
                 -P ${checks}/check_macos_bundle.cmake)
add_test(NAME macos_clap_bundle_slices_and_files
         COMMAND ${CMAKE_COMMAND} -DLIPO=${QV_LIPO} -DBUNDLE=${QV_CLAP_FILE} -DIDENTIFIER=com.velmoran.qvfx_hipass.clap
                 -DVERSION=${PROJECT_VERSION} -P ${checks}/check_macos_bundle.cmake)
# Per slice: architecture, minimum macOS, whether it must carry a signature
# (macOS runs no unsigned arm64 code; x86_64 code may be unsigned).
set(sliceTable x86_64 10.13 OFF arm64 11.0 ON)
foreach(index RANGE 0 5 3)
  list(SUBLIST sliceTable ${index} 3 row)
  list(GET row 0 arch)
  list(GET row 1 minimum)
  list(GET row 2 signed)
  add_test(NAME macos_slice_${arch}
           COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${QV_MACHO_OBJDUMP} -DMODULE=${QV_MAC_MODULE} -DARCH=${arch}
                   -DMINIMUM=${minimum} -DSIGNED=${signed} -P ${checks}/check_macos_slice.cmake)
  add_test(NAME macos_clap_slice_${arch}
           COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${QV_MACHO_OBJDUMP} -DMODULE=${QV_MAC_CLAP_MODULE} -DARCH=${arch}
                   -DMINIMUM=${minimum} -DSIGNED=${signed} -DEXPORTS=_clap_entry -P ${checks}/check_macos_slice.cmake)
  foreach(format vst3 clap)
    set(module ${PROJECT_BINARY_DIR}/qvfx_hipass.${format}/Contents/MacOS/qvfx_hipass)
    add_test(NAME macos_${format}_slice_${arch}_has_no_fused_multiply_add
             COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${QV_MACHO_OBJDUMP} -DOBJDUMP_ARGS=--arch=${arch} -DMODULE=${module}
                     -P ${PROJECT_SOURCE_DIR}/tests/check_no_fused_multiply_add.cmake)
  endforeach()
endforeach()
