// Host side: a CLAP module loaded as a host loads it (the file's clap_entry,
// init with its path, the plug-in factory) and one plug-in instance driven
// through its tables: activation, blocks with parameter events, state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "clap/abi/entry.h"
#include "clap/abi/extensions.h"

class ClapModule {
public:
    ClapModule() = default;
    ClapModule(const ClapModule&) = delete;
    ClapModule& operator=(const ClapModule&) = delete;
    ~ClapModule() { unload(); }

    // Opens the .clap (on macOS the binary inside the bundle folder), checks
    // the entry's version and runs init with the path. False with a one-line
    // reason in error().
    bool load(const std::string& clapPath);
    // deinit, then closes the file.
    void unload();

    const clap_plugin_entry_t* entry() const { return entry_; }
    const clap_plugin_factory_t* factory() const { return factory_; }
    const std::string& error() const { return error_; }

private:
    void* library_ = nullptr;
    const clap_plugin_entry_t* entry_ = nullptr;
    const clap_plugin_factory_t* factory_ = nullptr;
    std::string error_;
};

// A parameter change as the host sends it: the sample offset and the value
// in the parameter's own range.
struct ClapChange {
    uint32_t time;
    clap_id param;
    double value;
};

// An input event list over value events, for process and flush.
class ClapEventList {
public:
    explicit ClapEventList(const std::vector<ClapChange>& changes);
    ClapEventList(const ClapEventList&) = delete; // the list points at its own record
    ClapEventList& operator=(const ClapEventList&) = delete;
    const clap_input_events_t* list() const { return &list_; }

private:
    std::vector<clap_event_param_value_t> events_;
    clap_input_events_t list_;
};

class ClapInstance {
public:
    explicit ClapInstance(const ClapModule& module) : module_(module) {}
    ClapInstance(const ClapInstance&) = delete;
    ClapInstance& operator=(const ClapInstance&) = delete;
    ~ClapInstance() { release(); }

    // create_plugin with the factory's first descriptor, then init.
    bool create();
    // deactivate where active, then destroy.
    void release();

    // activate, then start_processing, as hosts start a plug-in.
    bool activate(double sampleRate, uint32_t maxFrames = 4096);
    // stop_processing, then deactivate; nothing while inactive.
    void deactivate();

    // One mono block through process(); in may equal out.
    clap_process_status process(const float* in, float* out, uint32_t frames,
                                const std::vector<ClapChange>& changes = {});
    // The same with any input event list (null: none).
    clap_process_status process(const float* in, float* out, uint32_t frames, const clap_input_events_t* events);
    void flush(const std::vector<ClapChange>& changes);
    void flush(const clap_input_events_t* events);

    // The 4-byte blob of a cutoff, through the state extension.
    bool load(float cutoffHz);
    bool save(float* cutoffHz);

    const clap_plugin_t* plugin() const { return plugin_; }
    const clap_plugin_params_t* params() const;

private:
    const ClapModule& module_;
    const clap_plugin_t* plugin_ = nullptr;
    bool active_ = false;
};

// The 4-byte blob of a cutoff, through the plug-in's state extension; the
// host's side of a load and a save.
bool clapLoadState(const clap_plugin_t* plugin, float cutoffHz);
bool clapSaveState(const clap_plugin_t* plugin, float* cutoffHz);

// The host record handed to create_plugin: named, versioned, offering no extension.
const clap_host_t* clapTestHost();
