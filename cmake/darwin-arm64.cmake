# The macOS arm64 slice (macOS 11.0 and later); see darwin.cmake.
set(QV_DARWIN_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/darwin.cmake)
