#include "tools/render/filter_host.h"

#include <sys/stat.h>

#include "tools/bundle_path.h"
#include "vst3/ids.h"
#include "tools/module_description.h"
#include "host/parameter_changes.h"

namespace {

bool isDirectory(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isFile(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool offers(const FactoryRecord& factory, const StoredUid& cid, const char* category)
{
    for (const ClassRecord& c : factory.classes)
        if (uidEquals(c.cid.data(), cid) && c.category == category)
            return true;
    return false;
}

// The parameter titled "Cutoff" among those the controller describes.
bool findCutoff(IEditController* controller, ParamID& id)
{
    std::vector<ParameterRecord> parameters;
    std::string ignored;
    if (!describeParameters(controller, parameters, ignored))
        return false;
    for (const ParameterRecord& p : parameters)
        if (p.title == "Cutoff") {
            id = p.id;
            return true;
        }
    return false;
}

} // namespace

bool FilterHost::load(const std::string& bundleDir, std::string& error)
{
    const std::string moduleFile = bundleModulePath(bundleDir);
    if (!isDirectory(bundleDir) || !isFile(moduleFile)) {
        error = bundleDir + ": not a VST 3 bundle (no " + moduleFile + ")";
        return false;
    }
    if (!module_.load(moduleFile)) {
        error = module_.error();
        return false;
    }
    FactoryRecord factory;
    if (!describeFactory(module_.factory(), factory, error)) {
        error = bundleDir + ": " + error;
        return false;
    }
    // PluginInstance creates class 0 and then the controller it names.
    if (factory.classes.empty() || !uidEquals(factory.classes[0].cid.data(), dataPluginCID) ||
        !offers(factory, dataPluginCID, "Audio Module Class") ||
        !offers(factory, dataControllerCID, "Component Controller Class")) {
        error = bundleDir + ": the module does not offer the qvfx_hipass processor and controller classes";
        return false;
    }
    IEditController* controller = describingController(error);
    if (controller == nullptr) {
        error = bundleDir + ": " + error;
        return false;
    }
    if (!findCutoff(controller, cutoffId_)) {
        error = bundleDir + ": the controller describes no Cutoff parameter";
        return false;
    }
    return true;
}

IEditController* FilterHost::describingController(std::string& error)
{
    if (describer_ == nullptr) {
        auto instance = std::make_unique<PluginInstance>(module_.factory());
        if (!instance->create() || !instance->createController()) {
            error = "cannot create the processor and its controller";
            return nullptr;
        }
        describer_ = std::move(instance);
    }
    return describer_->controller();
}

bool FilterHost::start(int channels, double sampleRate, int maxBlock, double cutoffHz, std::string& error)
{
    instances_.clear();
    sampleRate_ = sampleRate;
    maxBlock_ = maxBlock;
    for (int channel = 0; channel < channels; ++channel) {
        auto instance = std::make_unique<PluginInstance>(module_.factory());
        // Every instance gets its controller, as a host makes them; the first one normalizes.
        if (!instance->create() || !instance->createController()) {
            error = "cannot create plug-in instance " + std::to_string(channel + 1);
            return false;
        }
        instances_.push_back(std::move(instance));
    }
    return restart(cutoffHz, error);
}

bool FilterHost::restart(double cutoffHz, std::string& error)
{
    for (auto& instance : instances_) {
        if (instance->deactivate() != kResultOk || instance->activate(sampleRate_, maxBlock_) == false) {
            error = "the plug-in refuses to start at " + std::to_string(sampleRate_) + " Hz";
            return false;
        }
    }
    // Sent as a host sends the value it holds, at offset 0 of the first block:
    // before the first sample after an activation, the plug-in takes it at once.
    startCutoffHz_ = cutoffHz;
    startPending_.assign(instances_.size(), 1);
    return true;
}

bool FilterHost::process(int channel, const float* in, float* out, int32_t count,
                         const std::vector<std::pair<int32_t, double>>& changes)
{
    PluginInstance& instance = *instances_[static_cast<size_t>(channel)];
    const bool first = startPending_[static_cast<size_t>(channel)] != 0;
    startPending_[static_cast<size_t>(channel)] = 0;
    if (changes.empty() && !first)
        return instance.process(in, out, count) == kResultOk;
    IEditController* c = controller();
    // One point per offset, the last one winning, as hosts' queues hold them.
    std::vector<std::pair<int32_t, ParamValue>> points;
    points.reserve(changes.size() + 1);
    if (first)
        points.emplace_back(0, c->lpVtbl->plainParamToNormalized(c, cutoffId_, startCutoffHz_));
    for (const auto& [offset, hz] : changes) {
        const ParamValue normalized = c->lpVtbl->plainParamToNormalized(c, cutoffId_, hz);
        if (!points.empty() && points.back().first == offset)
            points.back().second = normalized;
        else
            points.emplace_back(offset, normalized);
    }
    ParameterChanges queues;
    queues.add(cutoffId_, std::move(points));
    return instance.process(in, out, count, queues.changes()) == kResultOk;
}
