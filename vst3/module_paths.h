// The module's own directory and its bundle's resource directory, kept from
// the first successful entry to the last exit. Entry and exit run one at a
// time on the host's loading thread.
#pragma once

#include <cstdint>

struct ModulePaths {
    int32_t refs;  // successful entries not yet matched by an exit
    char* bindir;  // the folder holding the module file, no trailing separator
    char* datadir; // <parent of bindir>/Resources; not checked for existence
};

// The module-wide paths; private to the module (tests of the platform unit read them).
ModulePaths& modulePaths();

// Cuts a canonical module file path (modified in place) into the folder that
// holds the file and "<that folder's parent>/Resources", both new heap
// strings. False, with nothing allocated and the outputs untouched, for a
// path without a folder that has a parent ("/file") or a failed allocation.
bool splitModulePath(char* path, char** bindir, char** datadir);
