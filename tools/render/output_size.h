// What an output's type holds: WAV, AIFF and AU state their sizes in 32
// bits, so they hold at most 4 GiB of audio. A WAV file that outgrows that
// is written as RF64 (WAV with 64-bit sizes, which every reader of long
// recordings knows): from the start when the length is known, else as RF64
// that libsndfile turns back into plain WAV at the end if it stayed small.
// An AIFF or AU file is refused before anything is written when its length
// is known to be too much, else the render fails when it gets there, and the
// old file stays.
#pragma once

#include <cstdint>
#include <string>

struct OutputSize {
    int format;           // the libsndfile format to write
    bool downgrade;       // RF64 that becomes WAV at the end if it fits
    int64_t framesAtMost; // what the type holds, or 0: no bound
};

// expectedFrames 0: the length shows only at the end. False with a reason
// when the type cannot hold what is known to come.
bool fitOutputSize(int format, bool stream, int channels, int64_t expectedFrames, const std::string& outputName,
                   OutputSize& size, std::string& error);
// Why a render into such a type stops at framesAtMost.
std::string pastThirtyTwoBits(int format, const std::string& outputName);
