// The filtered channels into libsndfile's writer, interleaved, with what no
// sample format takes made safe and counted:
// - a sample that is not a finite number is written as 0;
// - an integer output gets its samples rounded here, each scaled by
//   2^(bits-1) and held at full scale, the same for every container (left to
//   libsndfile, FLAC would be scaled by 2^(bits-1)-1 and PCM by 2^(bits-1));
// - a coded output (MP3, Vorbis, Opus) gets its samples held at +-1000
//   (+60 dBFS), which every encoder takes (LAME stops on an assertion near 1e8).
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <vector>

struct RenderReport {
    int64_t frames = 0;
    int64_t nonFinite = 0; // NaN or infinite samples, written as 0
    int64_t clipped = 0;   // samples held at full scale (an integer output) or at the coder's bound
    float peak = 0;        // the largest finite magnitude, before holding
};

// How an output's sample format takes its samples.
struct SampleRoute {
    int integerBits; // stored integers of this many bits (8 to 32), or 0
    bool coded;      // a coder's input, held at codedBound
};
SampleRoute sampleRouteOf(int subtype);
constexpr float codedBound = 1000.0f;

class SampleWriter {
public:
    SampleWriter(SNDFILE* out, int channels, SampleRoute route) : out_(out), channels_(channels), route_(route) {}

    // One buffer per channel; false when libsndfile wrote fewer frames than it was given.
    bool write(const float* const* channels, int64_t frames);
    const RenderReport& report() const { return report_; }

private:
    // Written a piece at a time, so that the buffers stay small and in the cache.
    static constexpr int64_t pieceFrames = 4096;
    template <typename Sample, typename Settle>
    const Sample* interleave(const float* const* channels, int64_t at, int64_t frames, std::vector<Sample>& to,
                             std::vector<Sample>& column, Settle settle);

    SNDFILE* out_;
    int channels_;
    SampleRoute route_;
    RenderReport report_;
    std::vector<int> levels_;   // a piece interleaved, for an integer output
    std::vector<float> floats_; // a piece interleaved, for another
    std::vector<int> levelColumn_;   // one channel's, before it is interleaved
    std::vector<float> floatColumn_; // likewise
};
