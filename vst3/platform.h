// What differs by platform besides identifiers and result codes and is used
// across files: the path separator. Each
// platform unit (platform_posix.cpp, platform_win.cpp) also holds the
// module's entry and exit and how it finds its own file.
#pragma once

// What separates the folders of a path the loader hands over.
#ifdef _WIN32
inline constexpr char platformPathSeparator = '\\';
#else
inline constexpr char platformPathSeparator = '/';
#endif
