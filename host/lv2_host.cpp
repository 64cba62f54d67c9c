/*
 * Reads the port numbers and the binary's name from an LV2 bundle's text files, opens that binary
 * and runs one instance of its first plug-in. Lv2Module::load must succeed before an instance
 * starts, and the module must stay loaded until the instance is released, because each call goes
 * through its descriptor. The cutoff port is connected once, to a member of the instance, while
 * the audio ports are connected anew for each block.
 */
#include "host/lv2_host.h"

#include <cstdio>
#include <cstdlib>
#include <map>

#include "host/read_text.h"
#include "host/shared_library.h"

namespace {

// The text between `open` after `key` and the next `close`, or "".
std::string valueAfter(const std::string& text, size_t from, const std::string& key, char open, char close)
{
    // With the key lv2:binary and angle brackets, the text "lv2:binary <a.so>" gives "a.so". An
    // opening mark without a closing one also gives "".
    const size_t at = text.find(key, from);
    if (at == std::string::npos)
        return "";
    const size_t start = text.find(open, at + key.size());
    const size_t end = start == std::string::npos ? start : text.find(close, start + 1);
    return end == std::string::npos ? "" : text.substr(start + 1, end - start - 1);
}

// Each "lv2:index N ;" followed by its "lv2:symbol "S"".
std::map<std::string, uint32_t> portIndexes(const std::string& text)
{
    std::map<std::string, uint32_t> ports;
    // The search text is 10 characters long, so the number starts at at + 10. From "lv2:index 2 ;
    // lv2:symbol "cutoff"" comes ports["cutoff"] = 2. The index has to precede its symbol, and a
    // repeated symbol keeps the last index.
    for (size_t at = text.find("lv2:index "); at != std::string::npos; at = text.find("lv2:index ", at + 1)) {
        const auto index = static_cast<uint32_t>(std::strtoul(text.c_str() + at + 10, nullptr, 10));
        ports[valueAfter(text, at, "lv2:symbol", '"', '"')] = index;
    }
    return ports;
}

} // namespace

bool Lv2Module::load(const std::string& bundleDir)
{
    unload();
    bundle_ = bundleDir.empty() || bundleDir.back() == '/' ? bundleDir : bundleDir + "/";
    std::string manifest;
    std::string plugin;
    if (!readText(bundle_ + "manifest.ttl", manifest) || !readText(bundle_ + "qvfx_hipass.ttl", plugin)) {
        error_ = bundleDir + ": not an LV2 bundle of qvfx_hipass (no manifest.ttl and qvfx_hipass.ttl)";
        return false;
    }
    const std::string binary = valueAfter(manifest, 0, "lv2:binary", '<', '>');
    const auto ports = portIndexes(plugin);
    // Checked before the library is opened, so the at() calls below cannot throw.
    if (binary.empty() || !ports.contains("in") || !ports.contains("out") || !ports.contains("cutoff")) {
        error_ = bundleDir + ": the description names no module or not the ports in, out and cutoff";
        return false;
    }
    input_ = ports.at("in");
    output_ = ports.at("out");
    cutoff_ = ports.at("cutoff");
    library_ = openLibrary(bundle_ + binary, error_);
    if (library_ == nullptr)
        return false;
    auto descriptorOf = reinterpret_cast<const LV2_Descriptor* (*)(uint32_t)>(librarySymbol(library_, "lv2_descriptor"));
    // Index 0 asks for the first plug-in in the library.
    descriptor_ = descriptorOf != nullptr ? descriptorOf(0) : nullptr;
    if (descriptor_ == nullptr) {
        error_ = bundleDir + ": the module has no lv2_descriptor";
        unload();
        return false;
    }
    return true;
}

void Lv2Module::unload()
{
    closeLibrary(library_);
    library_ = nullptr;
    descriptor_ = nullptr;
}

bool Lv2Instance::start(double sampleRate)
{
    release();
    // LV2 wants a null-terminated array even when the host offers no features, not a null pointer.
    static const LV2_Feature* const noFeatures[] = {nullptr};
    const LV2_Descriptor* d = module_.descriptor();
    handle_ = d->instantiate(d, sampleRate, module_.bundle().c_str(), noFeatures);
    if (handle_ == nullptr)
        return false;
    // The plug-in keeps this address, so it must stay valid for the instance's life; copying is
    // deleted for the class. A new instance activates with the port at 0 until run writes it.
    d->connect_port(handle_, module_.cutoffPort(), &cutoffHz_);
    d->activate(handle_);
    return true;
}

void Lv2Instance::restart()
{
    // The handle and its port connections survive this, so nothing has to be connected again.
    module_.descriptor()->deactivate(handle_);
    module_.descriptor()->activate(handle_);
}

void Lv2Instance::release()
{
    if (handle_ == nullptr)
        return;
    module_.descriptor()->deactivate(handle_);
    module_.descriptor()->cleanup(handle_);
    handle_ = nullptr;
}

void Lv2Instance::run(const float* in, float* out, uint32_t frames, float cutoffHz)
{
    const LV2_Descriptor* d = module_.descriptor();
    d->connect_port(handle_, module_.inputPort(), const_cast<float*>(in));
    d->connect_port(handle_, module_.outputPort(), out);
    // Written before run, as the plug-in reads the control port from this memory during the call.
    cutoffHz_ = cutoffHz;
    d->run(handle_, frames);
}
