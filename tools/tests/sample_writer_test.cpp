// The samples an output gets, at the edges of each sample format: where
// rounding ties, where full scale ends, and what is not a number.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "tools/render/sample_writer.h"

namespace {

// Writes one channel through a SampleWriter into a WAV of the subtype, and
// reads it back as libsndfile's 32-bit integers (or floats).
struct Written {
    std::vector<int> levels;
    std::vector<float> floats;
    RenderReport report;
};

Written writeThrough(int subtype, const std::vector<float>& samples)
{
    char path[] = "/tmp/qvfx-sample-writer-XXXXXX";
    const int fd = mkstemp(path);
    close(fd);
    SF_INFO info{};
    info.channels = 1;
    info.samplerate = 48000;
    info.format = SF_FORMAT_WAV | subtype;
    Written written;
    SNDFILE* out = sf_open(path, SFM_WRITE, &info);
    if (out == nullptr)
        return written;
    SampleWriter writer(out, 1, sampleRouteOf(subtype));
    const float* channels[] = {samples.data()};
    writer.write(channels, static_cast<int64_t>(samples.size()));
    written.report = writer.report();
    sf_close(out);
    SF_INFO back{};
    SNDFILE* in = sf_open(path, SFM_READ, &back);
    written.levels.resize(static_cast<size_t>(back.frames));
    written.floats.resize(static_cast<size_t>(back.frames));
    sf_readf_int(in, written.levels.data(), back.frames);
    sf_seek(in, 0, SEEK_SET);
    sf_readf_float(in, written.floats.data(), back.frames);
    sf_close(in);
    unlink(path);
    return written;
}

TEST(SampleWriter, IntegersRoundToEvenAndClipBeyondFullScale)
{
    const float step16 = 1.0f / 32768;
    const struct {
        int subtype;
        float sample;
        int level; // as libsndfile reads it back, in 32 bits
        int clipped;
    } cases[] = {
        {SF_FORMAT_PCM_16, 0.5f * step16, 0, 0},                       // a tie, to even
        {SF_FORMAT_PCM_16, 1.5f * step16, 2 << 16, 0},                 // a tie, to even
        {SF_FORMAT_PCM_16, -1.0f, INT32_MIN, 0},                      // the lowest level, not clipped
        {SF_FORMAT_PCM_16, 1.0f - 0.5f * step16, 32767 << 16, 1},      // rounds to 32768: beyond
        {SF_FORMAT_PCM_16, 1.0f - 0.75f * step16, 32767 << 16, 0},
        {SF_FORMAT_PCM_16, -1.0f - 0.5f * step16, INT32_MIN, 0},       // a tie, to even: -32768
        {SF_FORMAT_PCM_16, -1.0f - step16, INT32_MIN, 1},
        {SF_FORMAT_PCM_16, 1e30f, 32767 << 16, 1},
        {SF_FORMAT_PCM_24, 1.0f, 8388607 << 8, 1},
        {SF_FORMAT_PCM_24, -1.0f, INT32_MIN, 0},
        {SF_FORMAT_PCM_24, std::nextafter(-1.0f, -2.0f), INT32_MIN, 1},
        {SF_FORMAT_PCM_32, std::nextafter(1.0f, 0.0f), 2147483520, 0},
        {SF_FORMAT_PCM_32, 1.0f, INT32_MAX, 1},
        {SF_FORMAT_PCM_U8, 1.0f / 256, 0, 0},                          // a tie, to even
        {SF_FORMAT_PCM_U8, 3.0f / 256, 2 << 24, 0},
    };
    for (const auto& c : cases) {
        const Written w = writeThrough(c.subtype, {c.sample});
        ASSERT_EQ(w.levels.size(), 1u) << c.sample;
        EXPECT_EQ(w.levels[0], c.level) << std::hexfloat << c.sample << " into subtype " << std::hex << c.subtype;
        EXPECT_EQ(w.report.clipped, c.clipped) << std::hexfloat << c.sample;
    }
}

TEST(SampleWriter, WhatIsNoNumberIsZeroAndCodersGetABoundedSample)
{
    const std::vector<float> samples = {NAN, INFINITY, -INFINITY, 0.25f, 3e38f, -5000.0f};
    const Written pcm = writeThrough(SF_FORMAT_PCM_16, samples);
    EXPECT_EQ(pcm.levels, (std::vector<int>{0, 0, 0, 8192 << 16, 32767 << 16, INT32_MIN}));
    EXPECT_EQ(pcm.report.nonFinite, 3);
    EXPECT_EQ(pcm.report.clipped, 2);
    EXPECT_EQ(pcm.report.peak, 3e38f);

    const Written floats = writeThrough(SF_FORMAT_FLOAT, samples);
    EXPECT_EQ(floats.floats, (std::vector<float>{0, 0, 0, 0.25f, 3e38f, -5000.0f}));
    EXPECT_EQ(floats.report.nonFinite, 3);
    EXPECT_EQ(floats.report.clipped, 0);

    EXPECT_TRUE(sampleRouteOf(SF_FORMAT_MPEG_LAYER_III).coded);
    EXPECT_TRUE(sampleRouteOf(SF_FORMAT_VORBIS).coded);
}

} // namespace
