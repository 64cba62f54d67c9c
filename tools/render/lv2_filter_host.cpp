// qvfx-render's LV2 host: loads the bundle's module as its description names
// it and runs one instance per channel. The control port holds the cutoff in
// Hz: before each run the last change at offset 0, after it the block's last
// later change, so that a change inside a block acts after it, as VST 3 and
// CLAP hosts' changes do. The port gets the Hz that the normalized value of
// every other format's automation maps back to, narrowed to float.
#include "engine/params.h"
#include "host/lv2_host.h"
#include "shared/block_edge.h"
#include "tools/json_writer.h"
#include "tools/render/filter_host.h"

namespace {

class Lv2FilterHost : public FilterHost {
public:
    bool load(const std::string& bundleDir, std::string& error);
    bool describe(std::string& json, std::string& error) override;
    bool identify(std::string& nameAndVersion, std::string& error) override;

protected:
    bool createInstances(int channels, double sampleRate, int maxBlock, std::string& error) override;
    bool restartInstances(std::string& error) override;
    bool processPoints(int channel, const float* in, float* out, int32_t count, const NormalizedPoints& points) override;

private:
    struct Channel {
        std::unique_ptr<Lv2Instance> instance;
        float portHz;
    };

    Lv2Module module_;
    std::vector<Channel> channels_;
};

float portValue(double normalized)
{
    return static_cast<float>(paramNormalizedToPlain(parameterInData[parameterCutoff], normalized));
}

bool Lv2FilterHost::load(const std::string& bundleDir, std::string& error)
{
    if (!module_.load(bundleDir)) {
        error = module_.error();
        return false;
    }
    return true;
}

bool Lv2FilterHost::describe(std::string& json, std::string&)
{
    JsonWriter writer;
    writer.beginObject();
    writer.key("Format");
    writer.string("LV2");
    writer.key("URI");
    writer.string(module_.descriptor()->URI);
    writer.key("Bundle");
    writer.string(module_.bundle());
    writer.key("Ports");
    writer.beginObject();
    const std::pair<const char*, uint32_t> ports[] = {
        {"in", module_.inputPort()}, {"out", module_.outputPort()}, {"cutoff", module_.cutoffPort()}};
    for (const auto& [symbol, index] : ports) {
        writer.key(symbol);
        writer.integer(index);
    }
    writer.endObject();
    writer.endObject();
    json = writer.text();
    return true;
}

bool Lv2FilterHost::identify(std::string& nameAndVersion, std::string&)
{
    nameAndVersion = std::string("LV2 plug-in ") + module_.descriptor()->URI;
    return true;
}

bool Lv2FilterHost::createInstances(int channels, double sampleRate, int, std::string& error)
{
    channels_.clear();
    for (int channel = 0; channel < channels; ++channel) {
        auto instance = std::make_unique<Lv2Instance>(module_);
        if (!instance->start(sampleRate)) {
            error = "the plug-in refuses to start at " + std::to_string(sampleRate) + " Hz";
            return false;
        }
        channels_.push_back({std::move(instance), static_cast<float>(parameterInData[parameterCutoff].plainDefault)});
    }
    return true;
}

bool Lv2FilterHost::restartInstances(std::string&)
{
    for (Channel& channel : channels_)
        channel.instance->restart();
    return true;
}

bool Lv2FilterHost::processPoints(int channel, const float* in, float* out, int32_t count,
                                  const NormalizedPoints& points)
{
    Channel& c = channels_[static_cast<size_t>(channel)];
    double normalized = 0.0;
    if (edgeValueOf(points, true, &normalized))
        c.portHz = portValue(normalized);
    c.instance->run(in, out, static_cast<uint32_t>(count), c.portHz);
    if (edgeValueOf(points, false, &normalized))
        c.portHz = portValue(normalized);
    return true;
}

} // namespace

std::unique_ptr<FilterHost> loadLv2FilterHost(const std::string& bundleDir, std::string& error)
{
    auto host = std::make_unique<Lv2FilterHost>();
    if (!host->load(bundleDir, error))
        return nullptr;
    return host;
}
