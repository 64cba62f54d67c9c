# The module and the bit-exact tests compiled for Linux by the compiler of the
# macOS slices, Zig 0.11's clang (QV_ZIG_ARCH: x86_64 or aarch64, set by
# zig-linux-x86_64.cmake and zig-linux-aarch64.cmake). A Mac slice cannot run
# here; these builds can, natively or under qemu-aarch64, and must give the
# stored render hash: the nearest stand-in for the audio on a Mac.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${QV_ZIG_ARCH})
set(CMAKE_CXX_COMPILER ${CMAKE_CURRENT_LIST_DIR}/zig-linux/${QV_ZIG_ARCH}-c++)
find_program(CMAKE_AR NAMES llvm-ar-14 llvm-ar REQUIRED)
find_program(CMAKE_RANLIB NAMES llvm-ranlib-14 llvm-ranlib REQUIRED)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
if(QV_ZIG_ARCH STREQUAL "aarch64")
  # Zig's glibc programs load the cross root's libc, as the aarch64 preset's do.
  find_program(QV_QEMU_AARCH64 qemu-aarch64 REQUIRED)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QV_QEMU_AARCH64} -L /usr/aarch64-linux-gnu
      -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib)
else()
  # x86-64 programs run here as they are: the build's generators (the bundles'
  # descriptions) and the tests too.
  find_program(QV_ENV env REQUIRED)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QV_ENV})
endif()
