// The plug-in instance, its descriptor and the process call's records.
#pragma once

#include "clap/abi/base.h"
#include "clap/abi/events.h"

extern "C" {

// Lays out what passes between host and plug-in: a static descriptor, the instance's table of
// slots, and one block's audio and events. A host takes the instance through init, activate and
// start_processing before process, and unwinds with stop_processing, deactivate and destroy. Each
// process call receives one clap_process_t, which leads to the port buffers and event lists.
struct clap_plugin_descriptor_t {
    clap_version_t clap_version;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    // No count goes with this array, so a reader walks it up to the null; without that entry it
    // would run past the end.
    const char* const* features; // ends with a null entry
};

// Samples are indexed by channel, then frame, so both the channel count and the array pointer need
// a check before data32[0] is read, as firstChannel does.
struct clap_audio_buffer_t {
    float** data32;
    double** data64;
    uint32_t channel_count;
    uint32_t latency;
    uint64_t constant_mask;
};

// Left incomplete: a pointer to it can be passed along or compared with null, but its fields
// cannot be read.
struct clap_event_transport_t;

struct clap_process_t {
    int64_t steady_time;
    uint32_t frames_count;
    const clap_event_transport_t* transport;
    // const covers the buffer records, not the samples: data32 is still a float**, so the compiler
    // does not stop a write to the input.
    const clap_audio_buffer_t* audio_inputs;
    clap_audio_buffer_t* audio_outputs;
    uint32_t audio_inputs_count;
    uint32_t audio_outputs_count;
    const clap_input_events_t* in_events;
    const clap_output_events_t* out_events;
};

using clap_process_status = int32_t;
// Failure is 0 here, so a zeroed status reads as an error, not as success.
inline constexpr clap_process_status CLAP_PROCESS_ERROR = 0;
inline constexpr clap_process_status CLAP_PROCESS_CONTINUE = 1;
inline constexpr clap_process_status CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2;
inline constexpr clap_process_status CLAP_PROCESS_TAIL = 3;
inline constexpr clap_process_status CLAP_PROCESS_SLEEP = 4;

struct clap_plugin_t {
    const clap_plugin_descriptor_t* desc;
    // Slots receive the instance as const; this non-const pointer is how they reach state they may
    // change.
    void* plugin_data;
    bool (*init)(const clap_plugin_t* plugin);                   // [main-thread]
    // The table lies inside the record that destroy frees, so not even another slot may be read
    // from it afterwards.
    void (*destroy)(const clap_plugin_t* plugin);                // [main-thread & !active]
    bool (*activate)(const clap_plugin_t* plugin, double sample_rate, uint32_t min_frames_count,
                     uint32_t max_frames_count);                 // [main-thread & !active]
    void (*deactivate)(const clap_plugin_t* plugin);             // [main-thread & active]
    bool (*start_processing)(const clap_plugin_t* plugin);       // [audio-thread & active & !processing]
    void (*stop_processing)(const clap_plugin_t* plugin);        // [audio-thread & active & processing]
    void (*reset)(const clap_plugin_t* plugin);                  // [audio-thread & active]
    clap_process_status (*process)(const clap_plugin_t* plugin,
                                   const clap_process_t* process); // [audio-thread & active & processing]
    const void* (*get_extension)(const clap_plugin_t* plugin, const char* id); // [thread-safe]
    void (*on_main_thread)(const clap_plugin_t* plugin);         // [main-thread]
};

} // extern "C"

// The 12-byte version is followed by 4 padding bytes, then nine pointers from 16: 16 + 72 = 88.
static_assert(sizeof(clap_plugin_descriptor_t) == 88 && alignof(clap_plugin_descriptor_t) == 8 &&
              offsetof(clap_plugin_descriptor_t, id) == 16 && offsetof(clap_plugin_descriptor_t, name) == 24 &&
              offsetof(clap_plugin_descriptor_t, vendor) == 32 && offsetof(clap_plugin_descriptor_t, url) == 40 &&
              offsetof(clap_plugin_descriptor_t, manual_url) == 48 &&
              offsetof(clap_plugin_descriptor_t, support_url) == 56 && offsetof(clap_plugin_descriptor_t, version) == 64 &&
              offsetof(clap_plugin_descriptor_t, description) == 72 && offsetof(clap_plugin_descriptor_t, features) == 80);
static_assert(sizeof(clap_audio_buffer_t) == 32 && alignof(clap_audio_buffer_t) == 8 &&
              offsetof(clap_audio_buffer_t, data64) == 8 && offsetof(clap_audio_buffer_t, channel_count) == 16 &&
              offsetof(clap_audio_buffer_t, latency) == 20 && offsetof(clap_audio_buffer_t, constant_mask) == 24);
// frames_count ends at 12 and is padded to 16, while the two port counts share the 8 bytes from
// 40.
static_assert(sizeof(clap_process_t) == 64 && offsetof(clap_process_t, frames_count) == 8 &&
              offsetof(clap_process_t, transport) == 16 && offsetof(clap_process_t, audio_inputs) == 24 &&
              offsetof(clap_process_t, audio_outputs) == 32 && offsetof(clap_process_t, audio_inputs_count) == 40 &&
              offsetof(clap_process_t, audio_outputs_count) == 44 && offsetof(clap_process_t, in_events) == 48 &&
              offsetof(clap_process_t, out_events) == 56);
// Twelve pointers of 8 bytes make 96. The size alone would miss two swapped slots, after which a
// host would call the wrong function, so the offsets are checked by name.
static_assert(sizeof(clap_plugin_t) == 96 && alignof(clap_plugin_t) == 8 && offsetof(clap_plugin_t, plugin_data) == 8 &&
              offsetof(clap_plugin_t, init) == 16 && offsetof(clap_plugin_t, destroy) == 24 &&
              offsetof(clap_plugin_t, activate) == 32 && offsetof(clap_plugin_t, deactivate) == 40 &&
              offsetof(clap_plugin_t, start_processing) == 48 && offsetof(clap_plugin_t, stop_processing) == 56 &&
              offsetof(clap_plugin_t, reset) == 64 && offsetof(clap_plugin_t, process) == 72 &&
              offsetof(clap_plugin_t, get_extension) == 80 && offsetof(clap_plugin_t, on_main_thread) == 88);
