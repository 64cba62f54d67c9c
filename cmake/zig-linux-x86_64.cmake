# The module and bit-exact tests by Zig's clang for Linux x86-64; see zig-linux.cmake.
set(QV_ZIG_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/zig-linux.cmake)
