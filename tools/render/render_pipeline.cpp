#include "tools/render/render_pipeline.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Chunks in flight: one being read, one filtered, one written, one spare.
constexpr int64_t ringSize = 4;
// About this many samples a chunk, so that handing one on costs little.
constexpr int64_t chunkSamples = 1 << 18;

struct Chunk {
    std::vector<std::vector<float>> channels; // one buffer per channel
    int64_t count = 0;
    int64_t start = 0; // the chunk's first frame in the whole render
};

// What the threads share, under one lock: who has got how far.
class Stages {
public:
    explicit Stages(int workers) : filtered(static_cast<size_t>(workers), 0) {}

    // Waits until chunk `chunk` is `ready` for the caller; false when there
    // is none (the source ended before it) or the render failed.
    template <typename Ready> bool waitFor(int64_t chunk, Ready ready)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return failed_ || ended(chunk) || ready(); });
        return !failed_ && !ended(chunk);
    }
    // Changes the counts below under the lock and wakes the other threads.
    template <typename Change> void advance(Change change)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            change();
        }
        changed_.notify_all();
    }
    void fail()
    {
        advance([&] { failed_ = true; });
    }
    bool allFiltered(int64_t chunk) const
    {
        return std::all_of(filtered.begin(), filtered.end(), [&](int64_t n) { return n > chunk; });
    }

    int64_t read = 0;              // chunks read
    int64_t end = -1;              // the number of chunks, once the reader found the end
    std::vector<int64_t> filtered; // chunks filtered, by worker
    int64_t written = 0;           // chunks written

private:
    bool ended(int64_t chunk) const { return end >= 0 && chunk >= end; }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool failed_ = false;
};

// Read a piece at a time, so that the interleaved frames stay small and in the cache.
constexpr int64_t pieceFrames = 4096;

// Reads a whole chunk, taking each piece apart into the chunk's channels:
// every block but the render's last is a full one, however the source
// splits its reads. `piece` holds pieceFrames frames.
int64_t readChunk(const ReadFrames& read, std::vector<float>& piece, Chunk& chunk, int64_t capacity, int channels)
{
    int64_t count = 0;
    while (count < capacity) {
        const int64_t n = read(piece.data(), std::min(pieceFrames, capacity - count));
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        for (int c = 0; c < channels; ++c) {
            float* to = chunk.channels[static_cast<size_t>(c)].data() + count;
            const float* from = piece.data() + c;
            for (int64_t i = 0; i < n; ++i)
                to[i] = from[i * channels];
        }
        count += n;
    }
    return count;
}

// One channel of a chunk through its instance, in place, block by block,
// with the automation points of each block; `next` is the channel's place in them.
bool filterChannel(FilterHost& host, const PipelineJob& job, Chunk& chunk, int channel, size_t& next,
                   CutoffChanges& changes)
{
    const std::vector<SamplePoint>& automation = *job.automation;
    float* samples = chunk.channels[static_cast<size_t>(channel)].data();
    for (int64_t at = 0; at < chunk.count; at += job.blockSize) {
        const int64_t count = std::min<int64_t>(job.blockSize, chunk.count - at);
        const int64_t first = chunk.start + at;
        changes.clear();
        while (next < automation.size() && automation[next].sample < first + count) {
            changes.emplace_back(static_cast<int32_t>(automation[next].sample - first), automation[next].normalized);
            ++next;
        }
        if (!host.process(channel, samples + at, samples + at, static_cast<int32_t>(count), changes))
            return false;
    }
    return true;
}

int64_t chunkFramesOf(const PipelineJob& job)
{
    const int64_t blocksPerChunk = std::max<int64_t>(1, chunkSamples / (int64_t(job.blockSize) * job.channels));
    return blocksPerChunk * job.blockSize;
}

// The same stages one after another on the calling thread: for many short
// files at once, where starting threads for each would cost more than it saves.
bool runInOneThread(FilterHost& host, const PipelineJob& job, std::string& error)
{
    const int64_t chunkFrames = chunkFramesOf(job);
    Chunk chunk;
    chunk.channels.assign(static_cast<size_t>(job.channels), std::vector<float>(static_cast<size_t>(chunkFrames)));
    std::vector<float> interleaved(static_cast<size_t>(pieceFrames * job.channels));
    std::vector<size_t> next(static_cast<size_t>(job.channels), 0);
    std::vector<const float*> channels(static_cast<size_t>(job.channels));
    CutoffChanges changes;
    for (int64_t start = 0;; start += chunkFrames) {
        chunk.start = start;
        chunk.count = readChunk(job.read, interleaved, chunk, chunkFrames, job.channels);
        if (chunk.count < 0) {
            error = "the input cannot be read";
            return false;
        }
        for (int c = 0; c < job.channels; ++c) {
            if (!filterChannel(host, job, chunk, c, next[static_cast<size_t>(c)], changes)) {
                error = "the plug-in refuses a block";
                return false;
            }
            channels[static_cast<size_t>(c)] = chunk.channels[static_cast<size_t>(c)].data();
        }
        if (chunk.count > 0 && !job.write(channels.data(), chunk.count))
            return false;
        job.progress(chunk.start + chunk.count);
        if (chunk.count < chunkFrames)
            return true;
    }
}

bool runOverlapped(FilterHost& host, const PipelineJob& job, std::string& error)
{
    const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    const int workers = std::min(job.channels, cores);
    const int64_t chunkFrames = chunkFramesOf(job);
    std::vector<Chunk> ring(ringSize);
    for (Chunk& chunk : ring)
        chunk.channels.assign(static_cast<size_t>(job.channels), std::vector<float>(static_cast<size_t>(chunkFrames)));
    Stages stages(workers);
    std::atomic<bool> refused{false};
    std::atomic<bool> unreadable{false};

    std::thread reader([&] {
        std::vector<float> interleaved(static_cast<size_t>(pieceFrames * job.channels));
        for (int64_t i = 0;; ++i) {
            if (!stages.waitFor(i, [&] { return i - stages.written < ringSize; }))
                return;
            Chunk& chunk = ring[static_cast<size_t>(i % ringSize)];
            chunk.start = i * chunkFrames;
            chunk.count = readChunk(job.read, interleaved, chunk, chunkFrames, job.channels);
            if (chunk.count < 0) {
                unreadable = true;
                stages.fail();
                return;
            }
            const bool last = chunk.count < chunkFrames;
            stages.advance([&] {
                if (chunk.count > 0)
                    stages.read = i + 1;
                if (last)
                    stages.end = stages.read;
            });
            if (last)
                return;
        }
    });

    std::vector<std::thread> filters;
    for (int w = 0; w < workers; ++w)
        filters.emplace_back([&, w] {
            std::vector<size_t> next(static_cast<size_t>(job.channels), 0);
            CutoffChanges changes;
            for (int64_t i = 0; stages.waitFor(i, [&] { return stages.read > i; }); ++i) {
                Chunk& chunk = ring[static_cast<size_t>(i % ringSize)];
                for (int c = w; c < job.channels; c += workers)
                    if (!filterChannel(host, job, chunk, c, next[static_cast<size_t>(c)], changes)) {
                        refused = true;
                        stages.fail();
                        return;
                    }
                stages.advance([&] { stages.filtered[static_cast<size_t>(w)] = i + 1; });
            }
        });

    bool written = true;
    std::vector<const float*> channels(static_cast<size_t>(job.channels));
    for (int64_t i = 0; stages.waitFor(i, [&] { return stages.allFiltered(i); }); ++i) {
        const Chunk& chunk = ring[static_cast<size_t>(i % ringSize)];
        for (int c = 0; c < job.channels; ++c)
            channels[static_cast<size_t>(c)] = chunk.channels[static_cast<size_t>(c)].data();
        if (!job.write(channels.data(), chunk.count)) {
            written = false;
            stages.fail();
            break;
        }
        job.progress(chunk.start + chunk.count);
        stages.advance([&] { stages.written = i + 1; });
    }
    reader.join();
    for (std::thread& t : filters)
        t.join();
    if (refused)
        error = "the plug-in refuses a block";
    if (unreadable)
        error = "the input cannot be read";
    return !refused && !unreadable && written;
}

} // namespace

bool runPipeline(FilterHost& host, const PipelineJob& job, std::string& error)
{
    return job.oneThread ? runInOneThread(host, job, error) : runOverlapped(host, job, error);
}
