// The plug-in extensions a mono effect offers (audio ports, parameters,
// state, latency) and the streams that state uses.
#pragma once

#include "clap/abi/plugin.h"

extern "C" {

// Gives a host the tables through which it reaches a plug-in's ports, parameters, state and
// latency, and the string ids that select them. The host passes an id to the instance's
// get_extension and casts the untyped pointer it gets back, so an id and its struct must stay
// paired. Extension slots take the plug-in pointer first, which lets one constant table serve all
// instances. Port and parameter queries fill a record the caller owns, while state moves as bytes
// through a stream.
inline constexpr char CLAP_EXT_AUDIO_PORTS[] = "clap.audio-ports";
inline constexpr char CLAP_EXT_PARAMS[] = "clap.params";
inline constexpr char CLAP_EXT_STATE[] = "clap.state";
inline constexpr char CLAP_EXT_LATENCY[] = "clap.latency";

inline constexpr uint32_t CLAP_AUDIO_PORT_IS_MAIN = 1;
inline constexpr char CLAP_PORT_MONO[] = "mono";

// name is stored inline, so its text and terminator must fit 256 bytes; port_type is only a
// pointer, so its string must outlive the call, as the constant CLAP_PORT_MONO does.
struct clap_audio_port_info_t {
    clap_id id;
    char name[CLAP_NAME_SIZE];
    uint32_t flags;
    uint32_t channel_count;
    const char* port_type;
    // Zeroing the record does not mean "no pair", because 0 is a valid port id: here input and
    // output both have id 0 and so name each other.
    clap_id in_place_pair;
};

struct clap_plugin_audio_ports_t {
    uint32_t (*count)(const clap_plugin_t* plugin, bool is_input); // [main-thread]
    bool (*get)(const clap_plugin_t* plugin, uint32_t index, bool is_input,
                clap_audio_port_info_t* info); // [main-thread]
};

inline constexpr uint32_t CLAP_PARAM_IS_AUTOMATABLE = 0x20;

struct clap_param_info_t {
    clap_id id;
    uint32_t flags;
    void* cookie;
    char name[CLAP_NAME_SIZE];
    char module[CLAP_PATH_SIZE];
    double min_value;
    double max_value;
    double default_value;
};

struct clap_plugin_params_t {
    uint32_t (*count)(const clap_plugin_t* plugin);                                        // [main-thread]
    bool (*get_info)(const clap_plugin_t* plugin, uint32_t param_index, clap_param_info_t* info); // [main-thread]
    bool (*get_value)(const clap_plugin_t* plugin, clap_id param_id, double* out_value);   // [main-thread]
    // The capacity counts the terminator: a text of 7 characters needs 8 bytes.
    bool (*value_to_text)(const clap_plugin_t* plugin, clap_id param_id, double value, char* out_buffer,
                          uint32_t out_buffer_capacity); // [main-thread]
    bool (*text_to_value)(const clap_plugin_t* plugin, clap_id param_id, const char* param_value_text,
                          double* out_value); // [main-thread]
    void (*flush)(const clap_plugin_t* plugin, const clap_input_events_t* in,
                  const clap_output_events_t* out); // [active ? audio-thread : main-thread], never beside process
};

// read and write may move fewer bytes than asked: 0 is the end (read), below 0 an error.
struct clap_istream_t {
    void* ctx;
    // The count is signed to leave room for errors, and a caller loops on it: if 12 bytes are
    // asked for and 5 arrive, the next call asks for the remaining 7.
    int64_t (*read)(const clap_istream_t* stream, void* buffer, uint64_t size);
};

struct clap_ostream_t {
    void* ctx;
    int64_t (*write)(const clap_ostream_t* stream, const void* buffer, uint64_t size);
};

struct clap_plugin_state_t {
    bool (*save)(const clap_plugin_t* plugin, const clap_ostream_t* stream); // [main-thread], also beside process
    bool (*load)(const clap_plugin_t* plugin, const clap_istream_t* stream); // [main-thread], also beside process
};

struct clap_plugin_latency_t {
    uint32_t (*get)(const clap_plugin_t* plugin); // [main-thread & (being-activated | active)]
};

} // extern "C"

// channel_count ends at 268, so 4 padding bytes align the port_type pointer at 272.
static_assert(sizeof(clap_audio_port_info_t) == 288 && offsetof(clap_audio_port_info_t, name) == 4 &&
              offsetof(clap_audio_port_info_t, flags) == 260 && offsetof(clap_audio_port_info_t, channel_count) == 264 &&
              offsetof(clap_audio_port_info_t, port_type) == 272 && offsetof(clap_audio_port_info_t, in_place_pair) == 280);
static_assert(sizeof(clap_plugin_audio_ports_t) == 16 && offsetof(clap_plugin_audio_ports_t, get) == 8);
// The inline texts set these offsets: 16 + 256 = 272 for module, and 272 + 1024 = 1296 for
// min_value.
static_assert(sizeof(clap_param_info_t) == 1320 && offsetof(clap_param_info_t, cookie) == 8 &&
              offsetof(clap_param_info_t, name) == 16 && offsetof(clap_param_info_t, module) == 272 &&
              offsetof(clap_param_info_t, min_value) == 1296 && offsetof(clap_param_info_t, max_value) == 1304 &&
              offsetof(clap_param_info_t, default_value) == 1312);
static_assert(offsetof(clap_param_info_t, flags) == 4 && alignof(clap_param_info_t) == 8);
static_assert(sizeof(clap_plugin_params_t) == 48 && offsetof(clap_plugin_params_t, get_info) == 8 &&
              offsetof(clap_plugin_params_t, get_value) == 16 && offsetof(clap_plugin_params_t, value_to_text) == 24 &&
              offsetof(clap_plugin_params_t, text_to_value) == 32 && offsetof(clap_plugin_params_t, flush) == 40);
static_assert(sizeof(clap_istream_t) == 16 && offsetof(clap_istream_t, read) == 8 && sizeof(clap_ostream_t) == 16 &&
              offsetof(clap_ostream_t, write) == 8);
static_assert(sizeof(clap_plugin_state_t) == 16 && offsetof(clap_plugin_state_t, load) == 8 &&
              sizeof(clap_plugin_latency_t) == 8);
