// Host side: opens a module file as the platform's loader does (dlopen or
// LoadLibrary), finds its exports and closes it again; every format's loader
// builds on it.
#pragma once

#include <string>

// The open module, or null with a one-line reason in error.
void* openLibrary(const std::string& file, std::string& error);
void* librarySymbol(void* library, const char* name);
void closeLibrary(void* library);
