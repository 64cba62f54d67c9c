// The state lock's yield between two tries; control thread only.
#include "shared/sync_lock.h"

#ifdef _WIN32
#include <windows.h>
void syncYield() { SwitchToThread(); }
#else
#include <sched.h>
void syncYield() { sched_yield(); }
#endif
