// A stand-in for the CoreFoundation and AudioToolbox calls the Audio Unit
// makes, for running its Linux build here (au/abi/imports.h lists them):
// reference-counted strings, numbers, data and dictionaries, each counted as
// it is made and freed, so that a test can hold the unit's retains and
// releases balanced; and AudioUnitRender, which renders the instance behind
// a handle.
#pragma once

#include <cstdint>

#include "au/abi/component.h"

// What a host's handle of an instance holds here: the render call that
// AudioUnitRender makes on it.
struct ComponentInstanceRecord {
    AudioUnitRenderProc render;
    void* self; // its first argument
};

// The objects made and not yet freed, and those made in all.
int64_t macShimLiveObjects();
int64_t macShimObjectsMade();
// An object's retain count, for a test that holds one.
long macShimRetainCount(CFTypeRef object);
