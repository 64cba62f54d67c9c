// The whole-stream reader of the state blob (shared/state_blob.h) that
// component and controller share.
#pragma once

#include <cstdint>

#include "shared/state_blob.h"
#include "vst3/abi/base.h"

// Reads the whole stream from its start into a heap buffer that the caller
// frees. 0 on success (an empty stream gives a null buffer and its reported
// length), -1 on failure with nothing handed over. Control thread.
int stateRead(IBStream* stream, uint8_t** data, int64_t* length);
