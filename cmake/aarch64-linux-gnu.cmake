# Cross-builds the Linux aarch64 module and test suite with Debian's
# g++-aarch64-linux-gnu. The tests run under qemu-user's qemu-aarch64, called
# directly (no binfmt registration needed), with the cross toolchain's own
# libraries (/usr/aarch64-linux-gnu) as the target's root.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(QV_CROSS_PREFIX aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${QV_CROSS_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${QV_CROSS_PREFIX}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${QV_CROSS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The target's loader comes from the cross root (-L). Its libraries must too:
# where Debian's arm64 packages are installed beside it (multiarch), the
# system's loader cache names their libc, which does not match the cross
# loader, so the library path puts the cross root's libraries first.
find_program(QV_QEMU_AARCH64 qemu-aarch64 NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QV_QEMU_AARCH64} -L /usr/${QV_CROSS_PREFIX}
    -E LD_LIBRARY_PATH=/usr/${QV_CROSS_PREFIX}/lib)
