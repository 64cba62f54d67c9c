#include "tools/render/peak_stamp.h"

#include <cstdint>
#include <cstring>

namespace {

uint32_t littleEndian(const char* at)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(at[i]);
    return value;
}

} // namespace

void clearPeakTimeStamp(char* header, size_t size)
{
    if (size < 12 || (std::memcmp(header, "RF64", 4) != 0 && std::memcmp(header, "RIFF", 4) != 0))
        return;
    // Chunks after "WAVE": an id, a 32-bit size and the body, padded to even.
    for (size_t at = 12; at + 8 <= size;) {
        const uint64_t body = littleEndian(header + at + 4);
        if (std::memcmp(header + at, "PEAK", 4) == 0) {
            constexpr size_t stampAt = 12; // after the id, the size and the version
            if (at + stampAt + 4 <= size)
                std::memset(header + at + stampAt, 0, 4);
            return;
        }
        if (std::memcmp(header + at, "data", 4) == 0)
            return;
        at += 8 + body + (body & 1);
    }
}
