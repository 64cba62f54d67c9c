// The exported entry, the plug-in factory and the descriptor.
#pragma once

#include "clap/abi/plugin.h"

extern "C" {

// Exported as the data symbol clap_entry. init and deinit: any thread, never
// beside another call into the library; get_factory: [thread-safe].
struct clap_plugin_entry_t {
    clap_version_t clap_version;
    bool (*init)(const char* plugin_path);
    void (*deinit)();
    const void* (*get_factory)(const char* factory_id);
};

inline constexpr char CLAP_PLUGIN_FACTORY_ID[] = "clap.plugin-factory";

// Every slot [thread-safe]; create_plugin calls nothing of the host's.
struct clap_plugin_factory_t {
    uint32_t (*get_plugin_count)(const clap_plugin_factory_t* factory);
    const clap_plugin_descriptor_t* (*get_plugin_descriptor)(const clap_plugin_factory_t* factory, uint32_t index);
    const clap_plugin_t* (*create_plugin)(const clap_plugin_factory_t* factory, const clap_host_t* host,
                                          const char* plugin_id);
};

} // extern "C"

static_assert(sizeof(clap_plugin_entry_t) == 40 && offsetof(clap_plugin_entry_t, init) == 16 &&
              offsetof(clap_plugin_entry_t, deinit) == 24 && offsetof(clap_plugin_entry_t, get_factory) == 32);
static_assert(alignof(clap_plugin_entry_t) == 8);
static_assert(sizeof(clap_plugin_factory_t) == 24 && alignof(clap_plugin_factory_t) == 8 &&
              offsetof(clap_plugin_factory_t, get_plugin_descriptor) == 8 &&
              offsetof(clap_plugin_factory_t, create_plugin) == 16);
