// The CLAP plug-in instance's heap record and the operations its files share.
// The host holds &record->plugin; plugin_data points back to the record.
#pragma once

#include <cstdint>

#include "clap/abi/entry.h"
#include "clap/abi/extensions.h"
#include "shared/filter_state.h"

struct ClapPlugin {
    clap_plugin_t plugin;
    FilterFields filter;
    uint8_t initialized; // init has run
    uint8_t active;      // between activate and deactivate
};

extern const clap_plugin_descriptor_t clapDescriptor;

// The record behind a host's plug-in pointer, or null for a pointer that is
// not one of ours (null, or its plugin_data cleared).
ClapPlugin* clapRecord(const clap_plugin_t* plugin);

// A new instance, not yet initialized; null when out of memory. The plug-in
// needs nothing of its host, so it keeps no pointer to it. [thread-safe].
const clap_plugin_t* clapCreatePlugin();

// [audio-thread & active & processing] (clap_process.cpp).
clap_process_status clapProcess(const clap_plugin_t* plugin, const clap_process_t* process);

// The extensions' tables (clap_params.cpp, clap_state.cpp).
extern const clap_plugin_params_t clapParams;
extern const clap_plugin_state_t clapState;

// params flush: [active ? audio-thread : main-thread], never beside process (clap_process.cpp).
void clapFlush(const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t* out);

// The module's own path as init received it (the file on Linux and Windows,
// the bundle folder on macOS), kept from the first init to the last deinit.
const char* clapModulePath();
