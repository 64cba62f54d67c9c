// The CoreFoundation and AudioToolbox calls the unit makes, declared from the
// one reviewed list (au/abi/imports.h).
#pragma once

#include "au/abi/audio.h"
#include "au/abi/imports.h"

extern "C" {

#define QV_AU_FUNCTION(framework, result, name, parameters) result name parameters;
#define QV_AU_CONSTANT(framework, type, name) extern const type name;
QV_AU_IMPORTS
#undef QV_AU_FUNCTION
#undef QV_AU_CONSTANT

} // extern "C"
