#include "tests/heap_watch.h"

#include <cstdlib> // defines __GLIBC__ on glibc

#include "tests/support/test_support.h"

// The sanitizers bring their own allocator; the hook stands aside for them.
#if defined(__GLIBC__) && !defined(QV_SANITIZER_ALLOCATOR)

#include <atomic>
#include <cerrno>
#include <cstddef>

// glibc's own allocator under its internal names; every replacement below
// forwards to it, so blocks may be freed by either side.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

std::atomic<long long> outstanding{0};
std::atomic<long long> untilFailure{-1}; // negative: no failure armed

bool failThisOne()
{
    if (untilFailure.load() < 0)
        return false;
    if (untilFailure.fetch_sub(1) != 0)
        return false;
    errno = ENOMEM;
    return true;
}

void* counted(void* block)
{
    if (block != nullptr)
        ++outstanding;
    return block;
}

} // namespace

extern "C" {

void* malloc(size_t size) noexcept { return failThisOne() ? nullptr : counted(__libc_malloc(size)); }

void* calloc(size_t count, size_t size) noexcept { return failThisOne() ? nullptr : counted(__libc_calloc(count, size)); }

void* realloc(void* block, size_t size) noexcept
{
    if (block == nullptr)
        return malloc(size);
    if (size == 0) { // glibc frees the block and returns null
        --outstanding;
        return __libc_realloc(block, 0);
    }
    return failThisOne() ? nullptr : __libc_realloc(block, size);
}

void* memalign(size_t alignment, size_t size) noexcept
{
    return failThisOne() ? nullptr : counted(__libc_memalign(alignment, size));
}

void* aligned_alloc(size_t alignment, size_t size) noexcept { return memalign(alignment, size); }

int posix_memalign(void** result, size_t alignment, size_t size) noexcept
{
    void* block = memalign(alignment, size);
    if (block == nullptr)
        return ENOMEM;
    *result = block;
    return 0;
}

void free(void* block) noexcept
{
    if (block != nullptr)
        --outstanding;
    __libc_free(block);
}

} // extern "C"

namespace heapWatch {

bool available() { return true; }
long long outstandingBlocks() { return outstanding.load(); }
void failAllocation(long long index) { untilFailure.store(index); }
void stopFailing() { untilFailure.store(-1); }

} // namespace heapWatch

#else

namespace heapWatch {

bool available() { return false; }
long long outstandingBlocks() { return 0; }
void failAllocation(long long) {}
void stopFailing() {}

} // namespace heapWatch

#endif
