// The state blob every format saves: the plain cutoff as a 4-byte
// little-endian float, so that a preset saved in one format means the same
// in the others.
#pragma once

#include <bit>
#include <cstdint>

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

// What a processor (in every format) loads: exactly the blob's four bytes,
// holding a number. The value is brought into range where it is stored.
inline bool stateBlobLoads(const uint8_t* bytes, int64_t length, float* value)
{
    if (length != stateBlobSize || bytes == nullptr)
        return false;
    *value = stateBlobDecode(bytes);
    return *value == *value;
}

// What the VST 3 controller follows of the processor's state: at least the
// blob's four bytes, the first four holding a number.
inline bool stateBlobFollows(const uint8_t* bytes, int64_t length, float* value)
{
    if (length < stateBlobSize || bytes == nullptr)
        return false;
    *value = stateBlobDecode(bytes);
    return *value == *value;
}
