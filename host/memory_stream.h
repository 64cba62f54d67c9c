// Host side: an IBStream over memory, for tests, tools and fuzzers. Each
// operation can be told to fail or to deliver short counts.
#pragma once

#include <cstdint>
#include <vector>

#include "vst3/abi/base.h"

struct MemoryStream {
    const IBStreamVtbl* lpVtbl;
    std::vector<uint8_t> bytes;
    int64_t position = 0;

    // Failure injection: a failing call returns kResultFalse and does nothing.
    bool failSeek = false;
    bool failTell = false;
    bool failRead = false;  // reports 0 bytes read
    bool failWrite = false; // reports 0 bytes written
    // The call does all its work and reports the full count, yet answers kResultFalse.
    bool readAnswersFalse = false;
    bool writeAnswersFalse = false;
    int32_t readLimit = -1;  // at most this many bytes per read (-1: no limit)
    int32_t writeLimit = -1; // at most this many bytes per write (-1: no limit)
    int32_t reads = 0;
    int32_t writes = 0;

    MemoryStream();
    explicit MemoryStream(std::vector<uint8_t> content);
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    IBStream* stream() { return reinterpret_cast<IBStream*>(this); }
};

// A 4-byte little-endian float: the plug-in's state blob, and back. The
// bytes must be 4.
std::vector<uint8_t> floatBlob(float value);
float floatFromBlob(const std::vector<uint8_t>& bytes);
