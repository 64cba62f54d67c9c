#include "tools/render/stated_length.h"

#include <cstring>

namespace {

uint64_t little(const unsigned char* at, int bytes)
{
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | at[i];
    return value;
}

uint64_t big(const unsigned char* at, int bytes)
{
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | at[i];
    return value;
}

bool is(const unsigned char* at, const char* tag) { return std::memcmp(at, tag, std::strlen(tag)) == 0; }

// What a stream's writer puts where it cannot know the size.
bool noPromise(uint64_t size, uint64_t allOnes) { return size == 0 || size == allOnes || size == 0x7ffff000; }

StatedLength ofBytes(uint64_t bytes, uint32_t bytesPerFrame)
{
    if (bytesPerFrame == 0)
        return {};
    return {true, bytes / bytesPerFrame};
}

// RIFF (WAV) and RF64: the "data" chunk's size, in RF64 from its "ds64" chunk.
// Yields the data size's offset too, for the marker.
StatedLength riff(const unsigned char* h, size_t size, uint32_t bytesPerFrame, size_t* sizeAt)
{
    const bool rf64 = is(h, "RF64");
    uint64_t rf64Data = 0;
    for (size_t at = 12; at + 8 <= size;) {
        const uint64_t body = little(h + at + 4, 4);
        if (rf64 && is(h + at, "ds64") && at + 8 + 16 <= size)
            rf64Data = little(h + at + 8 + 8, 8);
        if (is(h + at, "data")) {
            *sizeAt = at + 4;
            if (rf64 && body == 0xFFFFFFFF)
                return noPromise(rf64Data, ~uint64_t{0}) ? StatedLength{} : ofBytes(rf64Data, bytesPerFrame);
            return noPromise(body, 0xFFFFFFFF) ? StatedLength{} : ofBytes(body, bytesPerFrame);
        }
        at += 8 + body + (body & 1);
    }
    return {};
}

// W64: 16-byte GUIDs whose first four bytes name the chunk, 64-bit sizes
// that count the chunk's own 24-byte header.
StatedLength w64(const unsigned char* h, size_t size, uint32_t bytesPerFrame)
{
    for (size_t at = 40; at + 24 <= size;) {
        const uint64_t chunk = little(h + at + 16, 8);
        if (is(h + at, "data"))
            return chunk <= 24 || noPromise(chunk, ~uint64_t{0}) ? StatedLength{} : ofBytes(chunk - 24, bytesPerFrame);
        if (chunk < 24)
            return {};
        at += (chunk + 7) & ~uint64_t{7};
    }
    return {};
}

// AIFF and AIFC: the frame count of the "COMM" chunk.
StatedLength aiff(const unsigned char* h, size_t size)
{
    for (size_t at = 12; at + 8 <= size;) {
        const uint64_t body = big(h + at + 4, 4);
        if (is(h + at, "COMM") && at + 8 + 6 <= size) {
            const uint64_t frames = big(h + at + 8 + 2, 4);
            return noPromise(frames, 0xFFFFFFFF) ? StatedLength{} : StatedLength{true, frames};
        }
        at += 8 + body + (body & 1);
    }
    return {};
}

// AU: the data size after the offset of the data.
StatedLength au(const unsigned char* h, size_t size, uint32_t bytesPerFrame)
{
    if (size < 12)
        return {};
    const uint64_t bytes = big(h + 8, 4);
    return noPromise(bytes, 0xFFFFFFFF) ? StatedLength{} : ofBytes(bytes, bytesPerFrame);
}

// CAF: the "data" chunk's 64-bit size (-1: up to the end), which counts a
// 4-byte edit count first.
StatedLength caf(const unsigned char* h, size_t size, uint32_t bytesPerFrame)
{
    for (size_t at = 8; at + 12 <= size;) {
        const uint64_t body = big(h + at + 4, 8);
        if (is(h + at, "data"))
            return body <= 4 || noPromise(body, ~uint64_t{0}) ? StatedLength{} : ofBytes(body - 4, bytesPerFrame);
        at += 12 + body;
    }
    return {};
}

// FLAC: STREAMINFO's 36-bit count of samples per channel, 0 when unknown.
StatedLength flac(const unsigned char* h, size_t size)
{
    if (size < 4 + 4 + 18 || (h[4] & 0x7F) != 0)
        return {};
    const unsigned char* info = h + 8;
    const uint64_t frames = (uint64_t{info[13] & 0x0Fu} << 32) | big(info + 14, 4);
    return frames == 0 ? StatedLength{} : StatedLength{true, frames};
}

} // namespace

StatedLength statedLength(const unsigned char* head, size_t size, uint32_t bytesPerFrame)
{
    if (size < 12)
        return {};
    size_t sizeAt = 0;
    if ((is(head, "RIFF") || is(head, "RF64")) && is(head + 8, "WAVE"))
        return riff(head, size, bytesPerFrame, &sizeAt);
    if (is(head, "riff") && size >= 40)
        return w64(head, size, bytesPerFrame);
    if (is(head, "FORM") && (is(head + 8, "AIFF") || is(head + 8, "AIFC")))
        return aiff(head, size);
    if (is(head, ".snd"))
        return au(head, size, bytesPerFrame);
    if (is(head, "caff"))
        return caf(head, size, bytesPerFrame);
    if (is(head, "fLaC"))
        return flac(head, size);
    return {};
}

size_t soxStreamMarkerAt(const unsigned char* head, size_t size)
{
    if (size < 12 || !is(head, "RIFF") || !is(head + 8, "WAVE"))
        return 0;
    size_t sizeAt = 0;
    riff(head, size, 1, &sizeAt);
    return sizeAt != 0 && sizeAt + 4 <= size && little(head + sizeAt, 4) == 0x7ffff000 ? sizeAt : 0;
}
