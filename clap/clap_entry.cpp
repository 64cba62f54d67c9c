// The exported entry, the factory and the one descriptor.
#include <cstdlib>
#include <cstring>

#include "clap/clap_plugin.h"
#include "shared/plugin_description.h"


#ifdef _WIN32
#define CLAP_EXPORT __declspec(dllexport)
#else
#define CLAP_EXPORT __attribute__((visibility("default")))
#endif

namespace {

constexpr const char* clapFeatures[] = {"audio-effect", "filter", "mono", nullptr};

// init and deinit never run beside each other or any other call.
int32_t initCount = 0;
char* modulePath = nullptr;

// A repeated init counts and keeps the first path; the last deinit frees it.
// A null path, or no memory for its copy, fails the first init.
bool entryInit(const char* pluginPath)
{
    if (initCount == 0) {
        if (pluginPath == nullptr)
            return false;
        const size_t bytes = std::strlen(pluginPath) + 1;
        modulePath = static_cast<char*>(std::malloc(bytes));
        if (modulePath == nullptr)
            return false;
        std::memcpy(modulePath, pluginPath, bytes);
    }
    ++initCount;
    return true;
}

// A deinit that matches no init does nothing.
void entryDeinit()
{
    if (initCount == 0 || --initCount > 0)
        return;
    std::free(modulePath);
    modulePath = nullptr;
}

uint32_t factoryGetPluginCount(const clap_plugin_factory_t*) { return 1; }

const clap_plugin_descriptor_t* factoryGetPluginDescriptor(const clap_plugin_factory_t*, uint32_t index)
{
    return index == 0 ? &clapDescriptor : nullptr;
}

// Refused: no host, a host of an incompatible version, or another id.
const clap_plugin_t* factoryCreatePlugin(const clap_plugin_factory_t*, const clap_host_t* host, const char* pluginId)
{
    if (host == nullptr || !clap_version_is_compatible(host->clap_version) || pluginId == nullptr ||
        std::strcmp(pluginId, clapDescriptor.id) != 0)
        return nullptr;
    return clapCreatePlugin();
}

constexpr clap_plugin_factory_t pluginFactory = {
    .get_plugin_count = factoryGetPluginCount,
    .get_plugin_descriptor = factoryGetPluginDescriptor,
    .create_plugin = factoryCreatePlugin,
};

// [thread-safe]; answers before init as well.
const void* entryGetFactory(const char* factoryId)
{
    if (factoryId == nullptr || std::strcmp(factoryId, CLAP_PLUGIN_FACTORY_ID) != 0)
        return nullptr;
    return &pluginFactory;
}

} // namespace

const clap_plugin_descriptor_t clapDescriptor = {
    .clap_version = CLAP_VERSION,
    .id = clapPluginId,
    .name = productName,
    .vendor = productVendor,
    .url = productUrl,
    .manual_url = productUrl,
    .support_url = productUrl,
    .version = productVersion,
    .description = productDescription,
    .features = clapFeatures,
};

const char* clapModulePath() { return modulePath; }

extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry = {
    .clap_version = CLAP_VERSION,
    .init = entryInit,
    .deinit = entryDeinit,
    .get_factory = entryGetFactory,
};
