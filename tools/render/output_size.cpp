#include "tools/render/output_size.h"

#include <sndfile.h>

#include <cstdio>
#include <cstdlib>

#include "tools/render/output_format.h"

namespace {

// Room kept for the header and the chunks around the audio.
constexpr int64_t headerRoom = 1 << 16;

// The most audio bytes a 32-bit size holds; a test sets a smaller bound
// through QV_TEST_SIZE_BOUND, so that it need not write 4 GiB.
int64_t thirtyTwoBitBound()
{
    const char* bound = std::getenv("QV_TEST_SIZE_BOUND");
    return bound != nullptr ? std::atoll(bound) : (int64_t{1} << 32) - 1 - headerRoom;
}

// The bytes a sample takes as stored; 2 (no fewer than it takes) for the
// coded ones.
int64_t bytesPerSample(int subtype)
{
    const int stored = storedBytesPerSample(subtype);
    return stored > 0 ? stored : 2;
}

const char* typeName(int container) { return container == SF_FORMAT_AIFF ? "AIFF" : "AU"; }

} // namespace

bool fitOutputSize(int format, bool stream, int channels, int64_t expectedFrames, const std::string& outputName,
                   OutputSize& size, std::string& error)
{
    size = OutputSize{format, false, 0};
    const int container = format & SF_FORMAT_TYPEMASK;
    // A stream states no size (an AU stream says "unknown"); WAV never goes to one.
    if (stream || (container != SF_FORMAT_WAV && container != SF_FORMAT_AIFF && container != SF_FORMAT_AU))
        return true;
    const int64_t frameBytes = bytesPerSample(format & SF_FORMAT_SUBMASK) * channels;
    const int64_t fits = thirtyTwoBitBound() / frameBytes;
    if (container == SF_FORMAT_WAV) {
        if (expectedFrames == 0 || expectedFrames > fits)
            size = OutputSize{SF_FORMAT_RF64 | (format & SF_FORMAT_SUBMASK), expectedFrames == 0, 0};
        return true;
    }
    if (expectedFrames > fits) {
        char gib[32];
        std::snprintf(gib, sizeof gib, "%.2f", static_cast<double>(expectedFrames * frameBytes) / (1 << 30));
        error = outputName + ": " + typeName(container) + " holds at most 4 GiB of audio, and this one takes " + gib +
                " GiB; write it as .wav (RF64 past 4 GiB), .w64 or .caf";
        return false;
    }
    size.framesAtMost = fits;
    return true;
}

std::string pastThirtyTwoBits(int format, const std::string& outputName)
{
    return outputName + ": " + typeName(format & SF_FORMAT_TYPEMASK) +
           " holds at most 4 GiB of audio, and the input goes on past that; write it as .wav (RF64 past 4 GiB), .w64 "
           "or .caf";
}
