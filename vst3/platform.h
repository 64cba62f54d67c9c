// What differs by platform besides identifiers and result codes: the thread
// yield of the state lock's wait (the module entry lives beside it).
#pragma once

// Gives up the rest of the time slice; called on the control thread only.
void platformYield();
