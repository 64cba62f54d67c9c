// The host side of qvfx-render: loads a qvfx_hipass bundle, checks that it
// offers the processor and controller classes, and runs one processor
// instance per channel. Cutoff changes travel as parameter queues, normalized
// by the controller, exactly as a host sends them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/module_loader.h"
#include "host/plugin_instance.h"

class FilterHost {
public:
    // Loads the bundle's module. False with a one-line reason: not a bundle,
    // not loadable, or without the processor and controller classes.
    bool load(const std::string& bundleDir, std::string& error);

    // Creates and activates one instance per channel; each one's first block
    // brings the cutoff at offset 0, so the filter starts on it, with no glide
    // from the default.
    bool start(int channels, double sampleRate, int maxBlock, double cutoffHz, std::string& error);

    // Restarts every instance on the cutoff with empty history, the same way.
    bool restart(double cutoffHz, std::string& error);

    // One block of one channel; the changes are the (sample offset, cutoff Hz)
    // points of this block, sent as one queue of the cutoff parameter.
    // Channels may be processed on threads of their own, one thread a channel.
    bool process(int channel, const float* in, float* out, int32_t count,
                 const std::vector<std::pair<int32_t, double>>& changes);

    IPluginFactory3* factory() const { return module_.factory(); }
    IEditController* controller() const { return instances_.empty() ? nullptr : instances_[0]->controller(); }
    ParamID cutoffId() const { return cutoffId_; }

    // A controller of its own, for --info; the host keeps it until it unloads.
    IEditController* describingController(std::string& error);

private:
    LoadedModule module_;
    std::vector<std::unique_ptr<PluginInstance>> instances_;
    std::unique_ptr<PluginInstance> describer_;
    ParamID cutoffId_ = 0;
    double sampleRate_ = 0;
    int maxBlock_ = 0;
    double startCutoffHz_ = 0;
    std::vector<uint8_t> startPending_; // per channel: the first block after a start is still to come
};
