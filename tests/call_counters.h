// Test support: per-thread counts of heap calls (malloc, calloc, realloc,
// free) and of the lock's yield (sched_yield; SwitchToThread on Windows), from
// interposers in the test executable. Under AddressSanitizer or
// ThreadSanitizer, whose runtimes own malloc, the heap calls are counted
// through the sanitizer's allocation hooks instead (every allocation then
// counts as a malloc). Elsewhere available() is false.
#pragma once

struct CallCounts {
    long long mallocs = 0;
    long long callocs = 0;
    long long reallocs = 0;
    long long frees = 0;
    long long yields = 0;

    long long heapCalls() const { return mallocs + callocs + reallocs + frees; }
    CallCounts operator-(const CallCounts& earlier) const
    {
        return {mallocs - earlier.mallocs, callocs - earlier.callocs, reallocs - earlier.reallocs,
                frees - earlier.frees, yields - earlier.yields};
    }
};

namespace callCounters {

bool available();
// Everything the calling thread has called since it started.
CallCounts thisThread();

} // namespace callCounters
