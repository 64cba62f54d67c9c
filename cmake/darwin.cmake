# One slice of the macOS module, cross-built here (QV_DARWIN_ARCH: x86_64 or
# arm64, set by darwin-x86_64.cmake and darwin-arm64.cmake): compiled by Zig
# 0.11's clang, linked by ld64.lld (cmake/darwin/darwin-c++ says why), archived
# by LLVM's ar. Nothing built here runs here, so the builds make the module
# alone; the mac preset combines the slices into the universal bundle.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR ${QV_DARWIN_ARCH})
set(CMAKE_CXX_COMPILER ${CMAKE_CURRENT_LIST_DIR}/darwin/${QV_DARWIN_ARCH}-c++)
find_program(CMAKE_AR NAMES llvm-ar-14 llvm-ar REQUIRED)
find_program(CMAKE_RANLIB NAMES llvm-ranlib-14 llvm-ranlib REQUIRED)
# No SDK, architecture list or deployment target from the Apple tools: the
# compiler wrapper sets the target and its minimum macOS itself.
set(CMAKE_OSX_SYSROOT "")
set(CMAKE_OSX_ARCHITECTURES "")
set(CMAKE_OSX_DEPLOYMENT_TARGET "")
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
