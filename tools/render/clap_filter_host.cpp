// qvfx-render's CLAP host: loads the .clap, checks that its factory offers
// the filter with its Cutoff parameter, and runs one instance per channel.
// Cutoff changes travel as value events in the parameter's range, 0 to 1.
#include <cstdio>
#include <cstring>

#include "host/clap_host.h"
#include "shared/plugin_description.h"
#include "tools/json_writer.h"
#include "tools/render/filter_host.h"

namespace {

// load creates describer_ and finds the id of Cutoff, so describe and identify work before start.
// Audio goes through instances_ alone, which createInstances makes and restartInstances activates,
// one for each channel.
class ClapFilterHost : public FilterHost {
public:
    bool load(const std::string& clapPath, std::string& error);
    bool describe(std::string& json, std::string& error) override;
    bool identify(std::string& nameAndVersion, std::string& error) override;

protected:
    bool createInstances(int channels, double sampleRate, int maxBlock, std::string& error) override;
    bool restartInstances(std::string& error) override;
    bool processPoints(int channel, const float* in, float* out, int32_t count, const NormalizedPoints& points) override;

private:
    // Only the factory's first plug-in is looked at. The result may be null, which describe and
    // identify check for.
    const clap_plugin_descriptor_t* descriptor() const
    {
        return module_.factory()->get_plugin_descriptor(module_.factory(), 0);
    }

    // Declared before the instances, so it is destroyed after them: their code lives in the module
    // it loads.
    ClapModule module_;
    std::unique_ptr<ClapInstance> describer_; // an instance of its own, for the parameter's info
    std::vector<std::unique_ptr<ClapInstance>> instances_;
    clap_id cutoffId_ = 0;
};

bool ClapFilterHost::load(const std::string& clapPath, std::string& error)
{
    if (!module_.load(clapPath)) {
        error = module_.error();
        return false;
    }
    describer_ = std::make_unique<ClapInstance>(module_);
    const clap_plugin_params_t* params = describer_->create() ? describer_->params() : nullptr;
    const clap_plugin_t* plugin = describer_->plugin();
    // A null params, as after a failed create, ends the loop before count is called, and load then
    // fails with the message below.
    for (uint32_t i = 0; params != nullptr && i < params->count(plugin); ++i) {
        clap_param_info_t info{};
        // The id is looked up by name, as a plug-in is free to choose its ids; cutoffId_ then
        // addresses each value event.
        if (params->get_info(plugin, i, &info) && std::strcmp(info.name, cutoffParameter.name) == 0) {
            cutoffId_ = info.id;
            return true;
        }
    }
    error = clapPath + ": the plug-in has no " + cutoffParameter.name + " parameter";
    return false;
}

// Builds the JSON as nested objects and arrays, closed in reverse order. json is assigned only at
// the end, so a failure leaves it untouched.
bool ClapFilterHost::describe(std::string& json, std::string& error)
{
    const clap_plugin_descriptor_t* d = descriptor();
    const clap_plugin_params_t* params = describer_->params();
    const clap_plugin_t* plugin = describer_->plugin();
    if (d == nullptr || params == nullptr) {
        error = "the module describes no plug-in";
        return false;
    }
    JsonWriter writer;
    writer.beginObject();
    writer.key("Format");
    writer.string("CLAP");
    const clap_version_t& v = module_.entry()->clap_version;
    writer.key("CLAP Version");
    writer.string(std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.revision));
    writer.key("Plug-ins");
    writer.beginArray();
    writer.beginObject();
    const std::pair<const char*, const char*> texts[] = {{"ID", d->id},           {"Name", d->name},
                                                         {"Vendor", d->vendor},   {"URL", d->url},
                                                         {"Version", d->version}, {"Description", d->description}};
    for (const auto& [name, text] : texts) {
        writer.key(name);
        writer.string(text != nullptr ? text : "");
    }
    writer.key("Features");
    writer.beginArray();
    // CLAP ends the feature list with a null pointer; a null list gives an empty array.
    for (const char* const* f = d->features; f != nullptr && *f != nullptr; ++f)
        writer.string(*f);
    writer.endArray();
    writer.endObject();
    writer.endArray();
    writer.key("Parameters");
    writer.beginArray();
    for (uint32_t i = 0; i < params->count(plugin); ++i) {
        clap_param_info_t info{};
        if (!params->get_info(plugin, i, &info))
            continue;
        writer.beginObject();
        writer.key("ID");
        writer.integer(info.id);
        writer.key("Name");
        writer.string(info.name);
        writer.key("Module");
        writer.string(info.module);
        writer.key("Flags");
        writer.integer(info.flags);
        const std::pair<const char*, double> values[] = {
            {"Minimum", info.min_value}, {"Maximum", info.max_value}, {"Default", info.default_value}};
        // Each value yields two keys, such as Minimum with the number and Minimum Text with the
        // plug-in's own wording.
        for (const auto& [name, value] : values) {
            writer.key(name);
            writer.number(value);
            // Starts empty, so that a value_to_text that fails without writing gives an empty
            // string, not leftover stack bytes.
            char text[64] = "";
            params->value_to_text(plugin, info.id, value, text, sizeof text);
            writer.key(std::string(name) + " Text");
            writer.string(text);
        }
        writer.endObject();
    }
    writer.endArray();
    writer.endObject();
    json = writer.text();
    return true;
}

bool ClapFilterHost::identify(std::string& nameAndVersion, std::string& error)
{
    const clap_plugin_descriptor_t* d = descriptor();
    if (d == nullptr) {
        error = "the module describes no plug-in";
        return false;
    }
    nameAndVersion = std::string(d->name) + " " + (d->version != nullptr ? d->version : "");
    return true;
}

// The rate and block size are unused here, as CLAP takes them on activation, in restartInstances.
// Instances of an earlier start are dropped first. After a failure those already made stay until
// the next call; the message counts from 1, so channel 0 is instance 1.
bool ClapFilterHost::createInstances(int channels, double, int, std::string& error)
{
    instances_.clear();
    for (int channel = 0; channel < channels; ++channel) {
        auto instance = std::make_unique<ClapInstance>(module_);
        if (!instance->create()) {
            error = "cannot create plug-in instance " + std::to_string(channel + 1);
            return false;
        }
        instances_.push_back(std::move(instance));
    }
    return true;
}

// Uses the rate and block size that FilterHost::start stored before createInstances. The first
// refusal ends the loop, with the later channels not reached.
bool ClapFilterHost::restartInstances(std::string& error)
{
    for (auto& instance : instances_) {
        if (!instance->activate(sampleRate_, static_cast<uint32_t>(maxBlock_))) {
            error = "the plug-in refuses to start at " + std::to_string(sampleRate_) + " Hz";
            return false;
        }
    }
    return true;
}

// Turns each point into a value event for Cutoff: (64, 0.5) becomes offset 64, value 0.5, unscaled
// since the parameter's range is the normalized one. The event list is local and only this
// channel's instance is used, so channels do not share state here.
bool ClapFilterHost::processPoints(int channel, const float* in, float* out, int32_t count,
                                   const NormalizedPoints& points)
{
    std::vector<ClapChange> events;
    events.reserve(points.size());
    for (const auto& [offset, value] : points)
        events.push_back({static_cast<uint32_t>(offset), cutoffId_, value});
    // Any status but CLAP_PROCESS_CONTINUE, even a sleep or tail one, counts as failure.
    return instances_[static_cast<size_t>(channel)]->process(in, out, static_cast<uint32_t>(count), events) ==
           CLAP_PROCESS_CONTINUE;
}

} // namespace

std::unique_ptr<FilterHost> loadClapFilterHost(const std::string& clapPath, std::string& error)
{
    auto host = std::make_unique<ClapFilterHost>();
    if (!host->load(clapPath, error))
        return nullptr;
    return host;
}
