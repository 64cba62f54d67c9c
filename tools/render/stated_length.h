// What an audio file's header promises of its length, read from its first
// bytes as the file states it, whatever reads the audio (libsndfile, from a
// file or a pipe): the number of frames of WAV, RF64, W64, AIFF, AU, CAF and
// FLAC, where the header states one. A stream's writer that cannot know the
// length writes a marker instead (0 or all ones; sox writes 0x7ffff000 into
// a WAV it pipes): no promise.
#pragma once

#include <cstddef>
#include <cstdint>

struct StatedLength {
    bool stated = false; // a length is promised
    uint64_t frames = 0;
};

// From as many of the file's first bytes as there are (the header and what
// follows it); bytesPerFrame of the audio as stored (0 where its samples are
// not stored at a fixed size, as in FLAC, which states frames itself).
StatedLength statedLength(const unsigned char* head, size_t size, uint32_t bytesPerFrame);

// The byte offset of a piped WAV's data size where it holds sox's marker for
// a stream of unknown length, 0x7ffff000, or 0 where it does not. Such a
// stream goes on past 2 GiB; with the field set to all ones (no promise) it is
// read to its end, as sox's own reader reads it.
size_t soxStreamMarkerAt(const unsigned char* head, size_t size);

// The first bytes a header needs: every header above lies within them.
inline constexpr size_t statedLengthHeadBytes = 1 << 16;
