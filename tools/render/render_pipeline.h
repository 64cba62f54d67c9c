// A render with its reading, filtering and writing overlapped: a reader
// thread fills chunks of frames and takes them apart into one buffer per
// channel, worker threads (one per channel, up to the machine's cores) filter
// their channels of each chunk in place, block by block, through the
// channels' own plug-in instances, and the calling thread writes the chunks
// in order. Every channel gets exactly the blocks and the changes one thread
// would give it, so the output is the same to the bit. Chunks are large (a
// quarter of a million samples), so that the threads hand work on rarely,
// and few (four), so that memory stays bounded whatever the input's length.
// A short render (oneThread) runs the same stages one after another on the
// calling thread instead.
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
// Takes `frames` frames, one buffer per channel; false when they could not be written.
using WriteChannels = std::function<bool(const float* const* channels, int64_t frames)>;

struct PipelineJob {
    int channels;
    int blockSize;
    const std::vector<SamplePoint>* automation;
    ReadFrames read;
    WriteChannels write;
    std::function<void(int64_t framesDone)> progress;
    bool oneThread = false; // every stage on the calling thread, one after another
};

// The host has been started with one instance per channel. False with a
// reason when the plug-in refuses a block or the source fails; false alone
// when a write fails (the writer knows why).
bool runPipeline(FilterHost& host, const PipelineJob& job, std::string& error);
