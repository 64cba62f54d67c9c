# The module and bit-exact tests by Zig's clang for Linux aarch64; see zig-linux.cmake.
set(QV_ZIG_ARCH aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/zig-linux.cmake)
