#include "tests/call_counters.h"
#include "tests/support/test_support.h"

#include <cstdlib> // defines __GLIBC__ on glibc

#if defined(__linux__) && defined(__GLIBC__)

#include <cstddef>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>


namespace {

// Trivially constructed: usable from the very first allocation of a thread.
thread_local CallCounts counts;

} // namespace

#ifdef QV_SANITIZER_ALLOCATOR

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

#elif defined(_WIN32)

#include <atomic>
#include <cstddef>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

// Per-thread counts without thread_local, whose MinGW form allocates on a
// thread's first use: a fixed table of slots claimed by thread id.
struct Slot {
    std::atomic<DWORD> thread{0};
    CallCounts counts;
};
Slot slots[256];

CallCounts& counts()
{
    const DWORD self = GetCurrentThreadId();
    for (Slot& slot : slots)
        if (slot.thread.load() == self)
            return slot.counts;
    for (Slot& slot : slots) {
        DWORD unclaimed = 0;
        if (slot.thread.compare_exchange_strong(unclaimed, self))
            return slot.counts;
    }
    std::abort(); // more threads than this test support ever runs
}

// The C runtime's allocator, which the replacements below forward to.
template <typename Function>
Function runtime(const char* name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("msvcrt.dll"), name)));
}

using MallocFunction = void* (*)(size_t);
using CallocFunction = void* (*)(size_t, size_t);
using ReallocFunction = void* (*)(void*, size_t);
using FreeFunction = void (*)(void*);

// The module calls SwitchToThread through the import table entry of this
// executable; pointing that entry at a counting wrapper sees every yield.
extern "C" BOOL(WINAPI* __imp_SwitchToThread)();
BOOL(WINAPI* systemSwitchToThread)() = nullptr;

BOOL WINAPI countedSwitchToThread()
{
    ++counts().yields;
    return systemSwitchToThread();
}

bool redirectSwitchToThread()
{
    systemSwitchToThread = __imp_SwitchToThread;
    DWORD protection = 0;
    if (!VirtualProtect(&__imp_SwitchToThread, sizeof(void*), PAGE_READWRITE, &protection))
        return false;
    __imp_SwitchToThread = countedSwitchToThread;
    VirtualProtect(&__imp_SwitchToThread, sizeof(void*), protection, &protection);
    return true;
}

const bool yieldsCounted = redirectSwitchToThread();

} // namespace

// Direct calls from the module's code (MinGW links malloc and free by name)
// land here instead of in the runtime's import stubs.
extern "C" {
void* malloc(size_t size)
{
    ++counts().mallocs;
    return runtime<MallocFunction>("malloc")(size);
}

void* calloc(size_t count, size_t size)
{
    ++counts().callocs;
    return runtime<CallocFunction>("calloc")(count, size);
}

void* realloc(void* block, size_t size)
{
    ++counts().reallocs;
    return runtime<ReallocFunction>("realloc")(block, size);
}

void free(void* block)
{
    ++counts().frees;
    runtime<FreeFunction>("free")(block);
}
}

bool callCounters::available() { return yieldsCounted; }
CallCounts callCounters::thisThread() { return counts(); }

#else

bool callCounters::available() { return false; }
CallCounts callCounters::thisThread() { return {}; }

#endif
