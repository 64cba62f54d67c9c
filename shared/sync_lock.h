// The one-byte spin lock between state save/load and the audio thread.
// 0 is free; every exchange is sequentially consistent. Whoever holds it on
// the control thread clears stateSynced before releasing it (the sync rule,
// filter_state.h), so that what the audio thread took while it found
// the lock busy is reconciled at its next try.
#pragma once

#include <atomic>
#include <cstdint>

// Audio thread: one exchange, never waits.
inline bool syncTryLock(std::atomic<uint8_t>& lock) { return lock.exchange(1) == 0; }

// Gives up the rest of the time slice (sync_yield.cpp, per platform).
void syncYield();

// Control thread: spins, yielding between attempts; no timeout.
inline void syncWaitLock(std::atomic<uint8_t>& lock)
{
    while (lock.exchange(1) != 0)
        syncYield();
}

inline void syncUnlock(std::atomic<uint8_t>& lock) { lock.exchange(0); }
