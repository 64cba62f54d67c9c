// The states that the component and the controller both refuse, keeping the
// value they hold: blobs no component writes, and streams that fail.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "host/memory_stream.h"

struct RefusedState {
    const char* name;
    std::vector<uint8_t> bytes;
    void (*spoil)(MemoryStream&); // or null: the stream reads as it should
};

inline std::vector<RefusedState> refusedStates()
{
    const std::vector<uint8_t> blob = floatBlob(5000.0f);
    return {
        {"empty", {}, nullptr},
        {"3 bytes", {1, 2, 3}, nullptr},
        {"NaN", floatBlob(std::numeric_limits<float>::quiet_NaN()), nullptr},
        {"negative NaN", {0x01, 0x00, 0xC0, 0xFF}, nullptr},
        {"seek fails", blob, [](MemoryStream& s) { s.failSeek = true; }},
        {"tell fails", blob, [](MemoryStream& s) { s.failTell = true; }},
        {"read fails", blob, [](MemoryStream& s) { s.failRead = true; }},
        {"short read", blob, [](MemoryStream& s) { s.readLimit = 2; }},
    };
}
