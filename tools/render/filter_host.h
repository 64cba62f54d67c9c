// The host side of qvfx-render: loads a qvfx_hipass plug-in in any of its
// three formats (a .vst3 bundle, a .clap, a .lv2 bundle) and runs one
// instance per channel. Every format gets the cutoff as its hosts send it:
// VST 3 parameter queues and CLAP value events with the normalized value
// every host's automation holds, the LV2 control port with the cutoff in Hz
// that value stands for. So all three render the same bits.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// (sample offset in the block, normalized cutoff)
using CutoffChanges = std::vector<std::pair<int32_t, double>>;
// The same, one point per offset
using NormalizedPoints = std::vector<std::pair<int32_t, double>>;

class FilterHost {
public:
    virtual ~FilterHost() = default;

    // The calls below but process are the host's control thread's (here,
    // the thread that loaded the plug-in).

    // Creates and activates one instance per channel; each one's first block
    // brings the cutoff at offset 0, so the filter starts on it, with no glide
    // from the default.
    bool start(int channels, double sampleRate, int maxBlock, double cutoffHz, std::string& error);

    // Restarts every instance on the cutoff with empty history, the same way.
    bool restart(double cutoffHz, std::string& error);

    // The normalized value of a cutoff in Hz, as this format's hosts send it.
    double normalized(double hz) { return normalizedCutoff(hz); }

    // One block of one channel with this block's changes (normalized, from
    // normalized()). The audio threads': channels may be processed on
    // threads of their own, one thread a channel.
    bool process(int channel, const float* in, float* out, int32_t count, const CutoffChanges& changes);

    // The module as JSON, for --info.
    virtual bool describe(std::string& json, std::string& error) = 0;
    // The plug-in's name and version as the module reports them, for --version.
    virtual bool identify(std::string& nameAndVersion, std::string& error) = 0;

protected:
    virtual bool createInstances(int channels, double sampleRate, int maxBlock, std::string& error) = 0;
    virtual bool restartInstances(std::string& error) = 0;
    virtual bool processPoints(int channel, const float* in, float* out, int32_t count,
                               const NormalizedPoints& points) = 0;
    // The normalized value of a cutoff: by default the mapping every format
    // shares (engine/params.h); a VST 3 host asks the controller instead.
    virtual double normalizedCutoff(double hz);

    double sampleRate_ = 0;
    int maxBlock_ = 0;

private:
    double startNormalized_ = 0;
    std::vector<uint8_t> startPending_; // per channel: the first block after a start is still to come
};

// The bundle's format from its name's extension (".vst3", ".clap", ...: the
// formats this build loads), else VST 3. Null with a one-line reason: not
// such a bundle, not loadable, or not the filter.
std::unique_ptr<FilterHost> loadFilterHost(const std::string& bundle, std::string& error);

// Each format's loader (tools/render/<format>_filter_host.cpp), with the same
// contract: load<Format>FilterHost.
std::unique_ptr<FilterHost> loadVst3FilterHost(const std::string& bundleDir, std::string& error);
std::unique_ptr<FilterHost> loadClapFilterHost(const std::string& clapPath, std::string& error);
std::unique_ptr<FilterHost> loadLv2FilterHost(const std::string& bundleDir, std::string& error);
