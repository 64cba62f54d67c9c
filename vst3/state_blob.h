// The state blob: the plain cutoff as a 4-byte little-endian float, and the
// whole-stream reader that component and controller share.
#pragma once

#include <bit>
#include <cstdint>

#include "vst3/abi/base.h"

inline constexpr int64_t stateBlobSize = 4;

inline float stateBlobDecode(const uint8_t* bytes)
{
    const uint32_t bits = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                          uint32_t(bytes[3]) << 24;
    return std::bit_cast<float>(bits);
}

inline void stateBlobEncode(float value, uint8_t* bytes)
{
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
}

// Reads the whole stream from its start into a heap buffer that the caller
// frees. 0 on success (an empty stream gives a null buffer and its reported
// length), -1 on failure with nothing handed over. Control thread.
int stateRead(IBStream* stream, uint8_t** data, int64_t* length);
