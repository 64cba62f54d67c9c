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

// The counted entry: the first computes both paths from the module's file
// name, which moduleFile hands over as a heap string (null: the entry fails).
// False, with nothing kept and refs still 0, when the first entry fails.
bool modulePathsEnter(char* (*moduleFile)());

// The counted exit: false when it freed the paths, and for an exit that
// matches no entry (which frees nothing); true otherwise.
bool modulePathsExit();

// Cuts a module file path (modified in place) at the platform's separator
// into the folder that holds the file and "<that folder's parent>" followed
// by the separator and "Resources", both new heap strings: "/b/Contents/arch/file"
// gives "/b/Contents/arch" and "/b/Contents/Resources", "C:\b\Contents\arch\file"
// with '\\' the same with backslashes. False, with nothing allocated and the
// outputs untouched, for a path without a folder that has a parent ("/file")
// or a failed allocation.
bool splitModulePath(char* path, char separator, char** bindir, char** datadir);

// Each platform's own: "<parent><separator>Resources" in a new heap string, or null.
char* resourcesPathOf(const char* parent);
