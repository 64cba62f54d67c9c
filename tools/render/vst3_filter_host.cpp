// qvfx-render's VST 3 host: checks that the bundle's module offers the
// processor and controller classes and runs one processor instance per
// channel, each with its controller, as hosts make them. Cutoff changes
// travel as parameter queues, normalized by the controller.
#include <sys/stat.h>

#include "host/module_loader.h"
#include "host/parameter_changes.h"
#include "host/plugin_instance.h"
#include "shared/plugin_description.h"
#include "tools/bundle_path.h"
#include "tools/json_writer.h"
#include "tools/module_description.h"
#include "tools/render/filter_host.h"
#include "vst3/ids.h"

namespace {

// stat follows symbolic links, so a link to a folder counts as one.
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

// The id and the category must match in the same record; a class with the right id under another
// category does not count.
bool offers(const FactoryRecord& factory, const StoredUid& cid, const char* category)
{
    for (const ClassRecord& c : factory.classes)
        if (uidEquals(c.cid.data(), cid) && c.category == category)
            return true;
    return false;
}

// The cutoff among the parameters the controller describes, by its title.
bool findCutoff(IEditController* controller, ParamID& id)
{
    // The first parameter with the title wins, and id is left untouched on failure. The
    // description's own error text is dropped, since load reports one message for both failures.
    std::vector<ParameterRecord> parameters;
    std::string ignored;
    if (!describeParameters(controller, parameters, ignored))
        return false;
    for (const ParameterRecord& p : parameters)
        if (p.title == cutoffParameter.name) {
            id = p.id;
            return true;
        }
    return false;
}

// load has to succeed before anything else is called: it opens the module, makes the describer and
// finds the cutoff's id, which the other methods use without checking. After that createInstances
// makes the processors, restartInstances activates them and processPoints runs blocks through
// them.
class Vst3FilterHost : public FilterHost {
public:
    bool load(const std::string& bundleDir, std::string& error);
    bool describe(std::string& json, std::string& error) override;
    bool identify(std::string& nameAndVersion, std::string& error) override;

protected:
    bool createInstances(int channels, double sampleRate, int maxBlock, std::string& error) override;
    bool restartInstances(std::string& error) override;
    bool processPoints(int channel, const float* in, float* out, int32_t count, const NormalizedPoints& points) override;
    double normalizedCutoff(double hz) override;

private:
    // A controller of its own, for describing; kept until the module unloads.
    IEditController* describingController(std::string& error);

    std::string bundle_;
    // Declared before the instances and the describer, so it is destroyed after them: members go
    // in reverse order, and plug-in objects must not outlive the code they run.
    LoadedModule module_;
    std::vector<std::unique_ptr<PluginInstance>> instances_;
    // Apart from instances_, so that clearing those for a new render leaves this controller alive
    // for normalizedCutoff.
    std::unique_ptr<PluginInstance> describer_;
    // Set by load; 0 can be a real parameter id, so it does not mean "not found".
    ParamID cutoffId_ = 0;
};

// Each check relies on the one before: the paths, the module, its factory, its classes, then a
// live controller and its cutoff parameter. The first that fails gives the reason.
bool Vst3FilterHost::load(const std::string& bundleDir, std::string& error)
{
    bundle_ = bundleDir;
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
    // Making the pair here also shows, before any render starts, that the module can create its
    // classes and not just list them.
    IEditController* controller = describingController(error);
    if (controller == nullptr) {
        error = bundleDir + ": " + error;
        return false;
    }
    if (!findCutoff(controller, cutoffId_)) {
        error = bundleDir + ": the controller describes no " + cutoffParameter.name + " parameter";
        return false;
    }
    return true;
}

IEditController* Vst3FilterHost::describingController(std::string& error)
{
    // Stored only once both steps succeed, so a failed attempt leaves it null and a later call
    // tries again. The pointer returned is still owned by describer_.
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

bool Vst3FilterHost::describe(std::string& json, std::string& error)
{
    FactoryRecord factory;
    std::vector<ParameterRecord> parameters;
    IEditController* controller = nullptr;
    // The order matters: the controller is assigned inside the condition and must be non-null
    // before its parameters are read. json is written only after all three succeed.
    if (!describeFactory(module_.factory(), factory, error) || (controller = describingController(error)) == nullptr ||
        !describeParameters(controller, parameters, error))
        return false;
    JsonWriter writer;
    writer.beginObject();
    writeModuleInfoMembers(writer, bundleStem(bundle_), factory);
    writeParameters(writer, parameters);
    writer.endObject();
    json = writer.text();
    return true;
}

bool Vst3FilterHost::identify(std::string& nameAndVersion, std::string& error)
{
    FactoryRecord factory;
    if (!describeFactory(module_.factory(), factory, error) || factory.classes.empty())
        return false;
    // load accepted the module only with the processor as class 0, so the front record's name and
    // version are the processor's.
    nameAndVersion = factory.classes.front().name + " " + factory.classes.front().version;
    return true;
}

// The rate and block size go unused here, because restartInstances hands them over on activation.
// An instance's place in the vector is its channel number, counted from 0, while the message
// counts from 1.
bool Vst3FilterHost::createInstances(int channels, double, int, std::string& error)
{
    instances_.clear();
    for (int channel = 0; channel < channels; ++channel) {
        auto instance = std::make_unique<PluginInstance>(module_.factory());
        // Every instance gets its controller, as a host makes them.
        if (!instance->create() || !instance->createController()) {
            error = "cannot create plug-in instance " + std::to_string(channel + 1);
            return false;
        }
        instances_.push_back(std::move(instance));
    }
    return true;
}

// Takes each instance through deactivation and activation again, at the rate and block size held
// by the base class. The first refusal ends the loop, leaving the later instances as they were.
bool Vst3FilterHost::restartInstances(std::string& error)
{
    for (auto& instance : instances_) {
        if (instance->deactivate() != kResultOk || !instance->activate(sampleRate_, maxBlock_)) {
            error = "the plug-in refuses to start at " + std::to_string(sampleRate_) + " Hz";
            return false;
        }
    }
    return true;
}

bool Vst3FilterHost::processPoints(int channel, const float* in, float* out, int32_t count,
                                   const NormalizedPoints& points)
{
    // The channel must be below the count given to createInstances; it is not checked. Only this
    // channel's instance and a local queue change here, while the vector and cutoffId_ are just
    // read, so threads working on different channels do not meet in this object.
    PluginInstance& instance = *instances_[static_cast<size_t>(channel)];
    if (points.empty())
        return instance.process(in, out, count) == kResultOk;
    // Has to live until process returns, since the call reads the changes through it. The points
    // are already normalized.
    ParameterChanges queues;
    queues.add(cutoffId_, points);
    return instance.process(in, out, count, queues.changes()) == kResultOk;
}

double Vst3FilterHost::normalizedCutoff(double hz)
{
    // The interface is called through its C function table, so the controller is passed again as
    // the first argument. The describer exists because load made it.
    IEditController* c = describer_->controller();
    return c->lpVtbl->plainParamToNormalized(c, cutoffId_, hz);
}

} // namespace

std::unique_ptr<FilterHost> loadVst3FilterHost(const std::string& bundleDir, std::string& error)
{
    // The caller gets a host only after load has succeeded in full; on failure the half-loaded
    // host is destroyed here and error holds the reason.
    auto host = std::make_unique<Vst3FilterHost>();
    if (!host->load(bundleDir, error))
        return nullptr;
    return host;
}
