// What differs by platform besides identifiers and result codes and is used
// across files: the state lock's thread yield and the path separator. Each
// platform unit (platform_posix.cpp, platform_win.cpp) also holds the
// module's entry and exit and how it finds its own file.
#pragma once

// Gives up the rest of the time slice; called on the control thread only.
void platformYield();

// What separates the folders of a path the loader hands over.
#ifdef _WIN32
inline constexpr char platformPathSeparator = '\\';
#else
inline constexpr char platformPathSeparator = '/';
#endif
