// A render with its reading, filtering and writing overlapped: a reader
// thread fills chunks of frames, worker threads (one per channel, up to the
// machine's cores) filter their channels of each chunk block by block through
// the channels' own plug-in instances, and the calling thread writes the
// chunks in order. Every channel gets exactly the blocks and the changes one
// thread would give it, so the output is the same to the bit.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/render/automation.h"
#include "tools/render/filter_host.h"

// Fills up to `frames` interleaved frames; fewer only at the end, 0 there;
// below 0 when the source cannot be read (an error, not an end).
using ReadFrames = std::function<int64_t(float* interleaved, int64_t frames)>;
// Takes `frames` interleaved frames; false when they could not be written.
using WriteFrames = std::function<bool(const float* interleaved, int64_t frames)>;

struct RenderReport {
    int64_t frames = 0;
    int64_t nonFinite = 0; // NaN or infinite samples, written as 0
    // Counted only for an output that stores integers:
    int64_t clipped = 0; // samples beyond full scale
    float peak = 0;      // the largest magnitude written
};

struct PipelineJob {
    int channels;
    int blockSize;
    bool countClipping; // the output stores integers
    const std::vector<SamplePoint>* automation;
    ReadFrames read;
    WriteFrames write;
    std::function<void(int64_t framesDone)> progress;
};

// The host has been started with one instance per channel. False with a
// reason when the plug-in refuses a block, the source fails or a write fails.
bool runPipeline(FilterHost& host, const PipelineJob& job, RenderReport& report, std::string& error);
