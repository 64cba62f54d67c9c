/*
 * Picks a loader by the bundle's extension and keeps what the formats share: the start cutoff and
 * the merging of changes into one point per offset. start creates the instances and then runs
 * restart, which arms each channel; the channel's next process call sends the cutoff and disarms
 * it.
 */
#include "tools/render/filter_host.h"

#include "engine/params.h"
#include "render_formats.h"

namespace {

bool endsWith(const std::string& text, const std::string& suffix)
{
    std::string trimmed = text;
    // A folder name may come with slashes at its end: "x.vst3/" is compared as "x.vst3".
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    return trimmed.size() >= suffix.size() && trimmed.compare(trimmed.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

bool FilterHost::start(int channels, double sampleRate, int maxBlock, double cutoffHz, std::string& error)
{
    sampleRate_ = sampleRate;
    maxBlock_ = maxBlock;
    startPending_.assign(static_cast<size_t>(channels), 0);
    if (!createInstances(channels, sampleRate, maxBlock, error))
        return false;
    return restart(cutoffHz, error);
}

bool FilterHost::restart(double cutoffHz, std::string& error)
{
    if (!restartInstances(error))
        return false;
    // Sent as a host sends the value it holds, at offset 0 of the first block:
    // before the first sample after an activation, the plug-in takes it at once.
    startNormalized_ = normalizedCutoff(cutoffHz);
    startPending_.assign(startPending_.size(), 1);
    return true;
}

bool FilterHost::process(int channel, const float* in, float* out, int32_t count, const CutoffChanges& changes)
{
    // Each channel has a byte of its own, so channel threads can clear their flags without a lock.
    const bool first = startPending_[static_cast<size_t>(channel)] != 0;
    startPending_[static_cast<size_t>(channel)] = 0;
    // One point per offset, the last one winning, as hosts' queues hold them.
    NormalizedPoints points;
    points.reserve(changes.size() + 1);
    if (first)
        points.emplace_back(0, startNormalized_);
    for (const auto& [offset, normalized] : changes) {
        // With 0.5 pending, changes (0, 0.7), (0, 0.8), (64, 0.6) become (0, 0.8), (64, 0.6). Only
        // the last point is compared, so changes must come in offset order.
        if (!points.empty() && points.back().first == offset)
            points.back().second = normalized;
        else
            points.emplace_back(offset, normalized);
    }
    return processPoints(channel, in, out, count, points);
}

double FilterHost::normalizedCutoff(double hz)
{
    return paramPlainToNormalized(parameterInData[parameterCutoff], hz);
}

std::unique_ptr<FilterHost> loadFilterHost(const std::string& bundle, std::string& error)
{
    using Loader = std::unique_ptr<FilterHost> (*)(const std::string&, std::string&);
    const struct {
        const char* extension;
        Loader load;
    } loaders[] = {
#define QV_RENDER_FORMAT(extension, loader) {extension, loader},
        QV_RENDER_FORMATS
#undef QV_RENDER_FORMAT
    };
    for (const auto& l : loaders)
        if (endsWith(bundle, l.extension))
            return l.load(bundle, error);
    // The first entry of QV_RENDER_FORMATS takes names without a known extension, so its order
    // matters.
    return loaders[0].load(bundle, error);
}
