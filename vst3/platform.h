// What differs by platform besides identifiers and result codes: the thread
// yield of the state lock's wait (the module entry lives beside it).
#pragma once

// Gives up the rest of the time slice; called on the control thread only.
void platformYield();

// What separates the folders of a path the loader hands over.
#ifdef _WIN32
inline constexpr char platformPathSeparator = '\\';
#else
inline constexpr char platformPathSeparator = '/';
#endif
