#include "tools/render/sample_writer.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// Adding and taking away 1.5 * 2^52 rounds a double of magnitude below
// 2^51 to the nearest integer, ties to even, in plain arithmetic.
constexpr double roundingShift = 6755399441055744.0;

// The loops below are written to be vectorised: no branch, the sample's
// bits masked to 0 where it is not finite, every tally a 32-bit integer sum
// or maximum (a magnitude's bits order as the magnitude does), over pieces
// short enough for the sums.
uint32_t finiteMask(uint32_t bits) { return (bits & 0x7fffffffu) < 0x7f800000u ? 0xffffffffu : 0u; }

struct PartTally {
    uint32_t nonFinite = 0, clipped = 0, peak = 0;
    void addTo(RenderReport& report) const
    {
        report.nonFinite += nonFinite;
        report.clipped += clipped;
        report.peak = std::max(report.peak, std::bit_cast<float>(peak));
    }
};

#define QV_INLINE_LOOP inline __attribute__((always_inline))

// libsndfile takes 32-bit integers and keeps their top bits, so each sample
// is rounded at the output's width and shifted up: what it keeps is exact.
QV_INLINE_LOOP PartTally settleIntegersLoop(const float* samples, int64_t count, int* levels, int bits)
{
    const double scale = std::ldexp(1.0, bits - 1);
    const double highest = scale - 1;
    const double lowest = -scale;
    // A sample clips where it rounds beyond full scale, ties to even: from
    // (highest + 1/2) / scale up, below (lowest - 1/2) / scale. Both bounds are
    // floats or lie where no float does (32 bits, and 24 below), so the
    // float comparison is exact.
    const float clipsFrom = static_cast<float>((highest + 0.5) / scale);
    const float clipsBelow = static_cast<float>((lowest - 0.5) / scale);
    PartTally tally;
    for (int64_t i = 0; i < count; ++i) {
        const uint32_t raw = std::bit_cast<uint32_t>(samples[i]);
        const uint32_t finite = finiteMask(raw);
        tally.nonFinite += (finite & 1) ^ 1;
        tally.peak = std::max(tally.peak, raw & finite & 0x7fffffffu);
        const float sample = std::bit_cast<float>(raw & finite);
        tally.clipped += (sample >= clipsFrom) | (sample < clipsBelow);
        double level = double(sample) * scale;
        level = std::min(std::max(level, lowest), highest);
        level = (level + roundingShift) - roundingShift;
        levels[i] = static_cast<int>(static_cast<uint32_t>(static_cast<int32_t>(level)) << (32 - bits));
    }
    return tally;
}

QV_INLINE_LOOP PartTally settleFloatsLoop(const float* samples, int64_t count, float* kept, bool coded)
{
    const uint32_t bound = std::bit_cast<uint32_t>(coded ? codedBound : INFINITY);
    PartTally tally;
    for (int64_t i = 0; i < count; ++i) {
        const uint32_t raw = std::bit_cast<uint32_t>(samples[i]);
        const uint32_t finite = finiteMask(raw);
        tally.nonFinite += (finite & 1) ^ 1;
        const uint32_t magnitude = raw & finite & 0x7fffffffu;
        const uint32_t held = magnitude > bound ? 0xffffffffu : 0u;
        tally.clipped += held & 1;
        tally.peak = std::max(tally.peak, magnitude);
        kept[i] = std::bit_cast<float>((raw & finite & ~held) | (((raw & 0x80000000u) | bound) & held));
    }
    return tally;
}

// The loops twice: with AVX2 where the processor has it (the same
// operations, twice as wide; chosen at run time rather than through an ifunc,
// which runs before a sanitizer's runtime is ready), else as built.
#if defined(__x86_64__)
#define QV_WIDE __attribute__((target("avx2")))
bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#else
#define QV_WIDE
bool hasAvx2() { return false; }
#endif

QV_WIDE PartTally settleIntegersWide(const float* samples, int64_t count, int* levels, int bits)
{
    return settleIntegersLoop(samples, count, levels, bits);
}

QV_WIDE PartTally settleFloatsWide(const float* samples, int64_t count, float* kept, bool coded)
{
    return settleFloatsLoop(samples, count, kept, coded);
}

PartTally settleIntegers(const float* samples, int64_t count, int* levels, int bits)
{
    return hasAvx2() ? settleIntegersWide(samples, count, levels, bits) : settleIntegersLoop(samples, count, levels, bits);
}

PartTally settleFloats(const float* samples, int64_t count, float* kept, bool coded)
{
    return hasAvx2() ? settleFloatsWide(samples, count, kept, coded) : settleFloatsLoop(samples, count, kept, coded);
}

} // namespace

SampleRoute sampleRouteOf(int subtype)
{
    switch (subtype) {
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE: return {0, false};
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
    case SF_FORMAT_MPEG_LAYER_I:
    case SF_FORMAT_MPEG_LAYER_II:
    case SF_FORMAT_MPEG_LAYER_III: return {0, true};
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return {8, false};
    case SF_FORMAT_PCM_24: return {24, false};
    case SF_FORMAT_PCM_32: return {32, false};
    default: return {16, false}; // 16-bit PCM, and what libsndfile codes from 16 bits (u-law, A-law, ADPCM)
    }
}

// One piece of the channels settled, each channel into a column, then the
// column's samples put in their places; one channel is settled straight
// into place.
template <typename Sample, typename Settle>
const Sample* SampleWriter::interleave(const float* const* channels, int64_t at, int64_t frames,
                                       std::vector<Sample>& to, std::vector<Sample>& column, Settle settle)
{
    to.resize(static_cast<size_t>(pieceFrames * channels_));
    if (channels_ == 1) {
        settle(channels[0] + at, to.data(), frames);
        return to.data();
    }
    column.resize(static_cast<size_t>(pieceFrames));
    for (int c = 0; c < channels_; ++c) {
        settle(channels[c] + at, column.data(), frames);
        for (int64_t i = 0; i < frames; ++i)
            to[static_cast<size_t>(i * channels_ + c)] = column[static_cast<size_t>(i)];
    }
    return to.data();
}

bool SampleWriter::write(const float* const* channels, int64_t frames)
{
    for (int64_t at = 0; at < frames; at += pieceFrames) {
        const int64_t n = std::min(pieceFrames, frames - at);
        sf_count_t written = 0;
        if (route_.integerBits > 0) {
            const int* levels = interleave(channels, at, n, levels_, levelColumn_,
                                           [&](const float* from, int* to, int64_t count) {
                                               settleIntegers(from, count, to, route_.integerBits).addTo(report_);
                                           });
            written = sf_writef_int(out_, levels, n);
        } else {
            const float* kept = interleave(channels, at, n, floats_, floatColumn_,
                                           [&](const float* from, float* to, int64_t count) {
                                               settleFloats(from, count, to, route_.coded).addTo(report_);
                                           });
            written = sf_writef_float(out_, kept, n);
        }
        if (written != n)
            return false;
        report_.frames += n;
    }
    return true;
}
