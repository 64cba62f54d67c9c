# The universal macOS bundles, made on Linux (the mac preset), of every format
# the formats list builds for macOS (cmake/formats.cmake): the x86_64 slice
# (macOS 10.13 and later) and the arm64 slice (macOS 11.0 and later) of each
# module, each a cross build of this project (cmake/darwin-*.cmake), joined by
# llvm-lipo into <bundle>/Contents/MacOS/qvfx_hipass beside the bundle's
# Contents/Info.plist and Contents/PkgInfo (and, for VST 3,
# Contents/Resources/moduleinfo.json).
# Neither the description nor the Info.plist files can come from the Mac
# modules, which do not run here: a build for this machine runs the
# generators, and their output is the Mac bundles' too (nothing in them
# depends on the platform but the identifiers' byte order, which macOS shares
# with Linux).
# The tests check the built files: slices, exports, linked libraries and the
# names bound to them, minimum macOS, signature, no fused multiply-add, and
# the bundles' files.
include(ExternalProject)
include(${PROJECT_SOURCE_DIR}/cmake/formats.cmake)

find_program(QV_LIPO NAMES llvm-lipo-14 llvm-lipo REQUIRED)
find_program(QV_MACHO_OBJDUMP NAMES llvm-objdump-14 llvm-objdump REQUIRED)
find_package(Python3 COMPONENTS Interpreter REQUIRED)

# The release preset adds its own compiler and linker flags to the slices.
set(QV_MACOS_SLICE_CXX_FLAGS "-O3 -DNDEBUG" CACHE STRING "Compiler flags of the macOS slices")
set(QV_MACOS_SLICE_LINKER_FLAGS "" CACHE STRING "Linker flags of the macOS module slices")
set(QV_SLICE_OPTIONS -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF -DQV_WERROR=ON -DCMAKE_BUILD_TYPE=Release
                     "-DCMAKE_CXX_FLAGS_RELEASE=${QV_MACOS_SLICE_CXX_FLAGS}"
                     "-DCMAKE_MODULE_LINKER_FLAGS_RELEASE=${QV_MACOS_SLICE_LINKER_FLAGS}")

qv_macos_formats(formats)
set(targets)
foreach(format IN LISTS formats)
  qv_format_facts(${format})
  list(APPEND targets ${FORMAT_TARGET})
endforeach()
set(moduleInBundle Contents/MacOS/qvfx_hipass)
foreach(arch x86_64 arm64)
  set(sliceDir ${PROJECT_BINARY_DIR}/slices/${arch})
  set(byproducts)
  foreach(format IN LISTS formats)
    qv_format_facts(${format})
    list(APPEND byproducts ${sliceDir}/${FORMAT_BUNDLE}/${moduleInBundle})
  endforeach()
  ExternalProject_Add(qv_macos_${arch}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${sliceDir}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/darwin-${arch}.cmake ${QV_SLICE_OPTIONS}
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target ${targets}
    BUILD_BYPRODUCTS ${byproducts}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
endforeach()

# The generators, built for this machine.
set(hostDir ${PROJECT_BINARY_DIR}/description)
set(QV_HOST_DESCRIPTION ${hostDir}/qvfx_hipass.vst3/Contents/Resources/moduleinfo.json)
set(QV_HOST_PLIST_TOOL ${hostDir}/tools/qvfx-bundle-plist)
ExternalProject_Add(qv_macos_description
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${hostDir}
  CMAKE_ARGS -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF -DQV_BUILD_RENDER=OFF -DQV_WERROR=ON
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target qvfx_hipass_moduleinfo qvfx-bundle-plist
  BUILD_BYPRODUCTS ${QV_HOST_DESCRIPTION} ${QV_HOST_PLIST_TOOL}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON)

enable_testing()
set(checks ${PROJECT_SOURCE_DIR}/tests/macos)
set(bundleFiles)
foreach(format IN LISTS formats)
  qv_format_facts(${format})
  set(bundle ${PROJECT_BINARY_DIR}/${FORMAT_BUNDLE})
  set(module ${bundle}/${moduleInBundle})
  set(formatSlices ${PROJECT_BINARY_DIR}/slices/x86_64/${FORMAT_BUNDLE}/${moduleInBundle}
                   ${PROJECT_BINARY_DIR}/slices/arm64/${FORMAT_BUNDLE}/${moduleInBundle})
  add_custom_command(OUTPUT ${module} ${bundle}/Contents/Info.plist
    COMMAND ${CMAKE_COMMAND} -E make_directory ${bundle}/Contents/MacOS
    COMMAND ${QV_LIPO} -create ${formatSlices} -output ${module}
    COMMAND ${QV_HOST_PLIST_TOOL} ${format} ${bundle}
    DEPENDS ${formatSlices} qv_macos_x86_64 qv_macos_arm64 qv_macos_description
    COMMENT "Joining the x86_64 and arm64 slices into ${FORMAT_BUNDLE}/${moduleInBundle}"
    VERBATIM)
  list(APPEND bundleFiles ${module} ${bundle}/Contents/Info.plist)

  # The bundle's files; per slice: architecture, minimum macOS, whether it
  # must carry a signature (macOS runs no unsigned arm64 code; x86_64 code may
  # be unsigned), its exports and the libraries its names bind to.
  qv_description_text(identifier macBundleIdentifier)
  if(NOT format STREQUAL vst3)
    get_filename_component(extension ${FORMAT_BUNDLE} LAST_EXT)
    set(identifier ${identifier}${extension})
  endif()
  set(description)
  if(format STREQUAL vst3)
    set(description -DDESCRIPTION=${QV_HOST_DESCRIPTION})
  endif()
  add_test(NAME macos_${format}_bundle_slices_and_files
           COMMAND ${CMAKE_COMMAND} -DLIPO=${QV_LIPO} -DBUNDLE=${bundle} ${description} -DIDENTIFIER=${identifier}
                   -DVERSION=${PROJECT_VERSION} -P ${checks}/check_macos_bundle.cmake)
  set(exports ${FORMAT_EXPORTS_Darwin})
  list(TRANSFORM exports PREPEND _)
  list(JOIN exports "," exports)
  set(libraries /usr/lib/libSystem.B.dylib)
  if(format STREQUAL au)
    list(APPEND libraries /System/Library/Frameworks/CoreFoundation.framework/Versions/A/CoreFoundation
                          /System/Library/Frameworks/AudioToolbox.framework/Versions/A/AudioToolbox)
    add_test(NAME macos_au_component_description
             COMMAND ${Python3_EXECUTABLE} ${checks}/check_component_plist.py ${bundle}/Contents/Info.plist
                     ${FORMAT_EXPORTS_Darwin} ${PROJECT_VERSION})
  endif()
  list(JOIN libraries "," libraries)
  set(sliceTable x86_64 10.13 OFF arm64 11.0 ON)
  foreach(index RANGE 0 5 3)
    list(SUBLIST sliceTable ${index} 3 row)
    list(GET row 0 arch)
    list(GET row 1 minimum)
    list(GET row 2 signed)
    add_test(NAME macos_${format}_slice_${arch}
             COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${QV_MACHO_OBJDUMP} -DMODULE=${module} -DARCH=${arch}
                     -DMINIMUM=${minimum} -DSIGNED=${signed} -DEXPORTS=${exports} -DLIBRARIES=${libraries}
                     -P ${checks}/check_macos_slice.cmake)
    add_test(NAME macos_${format}_slice_${arch}_has_no_fused_multiply_add
             COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${QV_MACHO_OBJDUMP} -DOBJDUMP_ARGS=--arch=${arch} -DMODULE=${module}
                     -P ${PROJECT_SOURCE_DIR}/tests/check_no_fused_multiply_add.cmake)
  endforeach()
endforeach()

set(QV_MAC_DESCRIPTION ${PROJECT_BINARY_DIR}/qvfx_hipass.vst3/Contents/Resources/moduleinfo.json)
add_custom_command(OUTPUT ${QV_MAC_DESCRIPTION}
  COMMAND ${CMAKE_COMMAND} -E copy ${QV_HOST_DESCRIPTION} ${QV_MAC_DESCRIPTION}
  DEPENDS ${QV_HOST_DESCRIPTION} qv_macos_description
  VERBATIM)
add_custom_target(qvfx_hipass_macos ALL DEPENDS ${bundleFiles} ${QV_MAC_DESCRIPTION})

# The declarations' layouts, compiled for both Mac targets: their static_asserts
# hold on the processors the component runs on.
foreach(arch x86_64 arm64)
  add_test(NAME macos_au_declarations_compile_for_${arch}
           COMMAND ${PROJECT_SOURCE_DIR}/cmake/darwin/${arch}-c++ -std=c++20 -I${PROJECT_SOURCE_DIR} -c
                   -x c++ ${PROJECT_SOURCE_DIR}/au/abi/system.h -o ${PROJECT_BINARY_DIR}/au_declarations_${arch}.o)
endforeach()
