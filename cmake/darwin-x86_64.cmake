# The macOS x86_64 slice (macOS 10.13 and later); see darwin.cmake.
set(QV_DARWIN_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/darwin.cmake)
