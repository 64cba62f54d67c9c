#include "call_counters.h"

#include <cstdlib> // defines __GLIBC__ on glibc

#if defined(__linux__) && defined(__GLIBC__)

#include <cstddef>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QV_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QV_SANITIZER_HEAP 1
#endif
#endif

namespace {

// Trivially constructed: usable from the very first allocation of a thread.
thread_local CallCounts counts;

} // namespace

#ifdef QV_SANITIZER_HEAP

// From the sanitizer runtime (GCC ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onAllocation)(const volatile void*, size_t),
                                                         void (*onRelease)(const volatile void*));

namespace {

void onAllocation(const volatile void*, size_t) { ++counts.mallocs; }
void onRelease(const volatile void*) { ++counts.frees; }

[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks(onAllocation, onRelease);

} // namespace

#else

// glibc's allocator under its internal names; the replacements forward to it.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);

void* malloc(size_t size) noexcept
{
    ++counts.mallocs;
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) noexcept
{
    ++counts.callocs;
    return __libc_calloc(count, size);
}

void* realloc(void* block, size_t size) noexcept
{
    ++counts.reallocs;
    return __libc_realloc(block, size);
}

void free(void* block) noexcept
{
    ++counts.frees;
    __libc_free(block);
}
}

#endif

// The yield of the state lock's wait, counted, then made as the system call it is.
extern "C" int sched_yield() noexcept
{
    ++counts.yields;
    return static_cast<int>(syscall(SYS_sched_yield));
}

bool callCounters::available() { return true; }
CallCounts callCounters::thisThread() { return counts; }

#else

bool callCounters::available() { return false; }
CallCounts callCounters::thisThread() { return {}; }

#endif
