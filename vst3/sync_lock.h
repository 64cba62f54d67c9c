// The one-byte spin lock between state save/load and the audio thread.
// 0 is free; every exchange is sequentially consistent.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform.h"

// Audio thread: one exchange, never waits.
inline bool syncTryLock(std::atomic<uint8_t>& lock) { return lock.exchange(1) == 0; }

// Control thread: spins, yielding between attempts; no timeout.
inline void syncWaitLock(std::atomic<uint8_t>& lock)
{
    while (lock.exchange(1) != 0)
        platformYield();
}

inline void syncUnlock(std::atomic<uint8_t>& lock) { lock.exchange(0); }
