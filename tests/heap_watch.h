// Test support: a malloc interposer (glibc, no sanitizer) that counts the heap blocks
// the whole process holds, the loaded modules included, and can make one
// chosen allocation fail. Elsewhere available() is false and nothing is counted.
#pragma once

namespace heapWatch {

bool available();
// Blocks allocated and not yet freed, by every caller in the process.
long long outstandingBlocks();
// The allocation numbered `index` from now (0: the next one) fails; the ones
// before and after it succeed.
void failAllocation(long long index);
void stopFailing();

} // namespace heapWatch
