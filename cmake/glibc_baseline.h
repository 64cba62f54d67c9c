// Put in front of every source of the Linux module by qv_module_code
// (cmake/module_flags.cmake). Three C library functions have default versions
// newer than glibc 2.17; the module binds their older versions, which every
// glibc since 2.17 has, so that it loads on RHEL/CentOS 7, Debian 8, Ubuntu
// 14.04 and everything since. For the module's arguments they give the same
// results:
// - exp and log: glibc 2.29 gave them new default versions without the old
//   error-reporting wrapper; the old versions stay, computing the same values.
// - dladdr: glibc 2.34 moved it from libdl.so.2 into libc.so.6 under its old
//   version. Before 2.34 the dynamic linker finds that version in libdl.so.2,
//   which every host that can dlopen a module has loaded.
#pragma once

#if defined(__linux__)
#include <features.h>
#if defined(__GLIBC__) && defined(__x86_64__)
#define QV_GLIBC_BASELINE "GLIBC_2.2.5"
#elif defined(__GLIBC__) && defined(__aarch64__)
#define QV_GLIBC_BASELINE "GLIBC_2.17"
#endif
#if defined(QV_GLIBC_BASELINE)
__asm__(".symver exp,exp@" QV_GLIBC_BASELINE);
__asm__(".symver log,log@" QV_GLIBC_BASELINE);
__asm__(".symver dladdr,dladdr@" QV_GLIBC_BASELINE);
#endif
#endif
