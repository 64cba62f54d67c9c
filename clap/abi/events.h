// Events and the lists that carry them.
#pragma once

#include "clap/abi/base.h"

extern "C" {

struct clap_event_header_t {
    uint32_t size; // of the whole event, header included
    uint32_t time; // sample offset in the block
    uint16_t space_id;
    uint16_t type;
    uint32_t flags;
};

inline constexpr uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;
inline constexpr uint16_t CLAP_EVENT_PARAM_VALUE = 5;

struct clap_event_param_value_t {
    clap_event_header_t header;
    clap_id param_id;
    void* cookie;
    int32_t note_id; // -1 and below: every address field a wildcard
    int16_t port_index;
    int16_t channel;
    int16_t key;
    double value;
};

// The list's owner answers both slots; events are valid during the call that got them.
struct clap_input_events_t {
    void* ctx;
    uint32_t (*size)(const clap_input_events_t* list);
    const clap_event_header_t* (*get)(const clap_input_events_t* list, uint32_t index);
};

struct clap_output_events_t {
    void* ctx;
    bool (*try_push)(const clap_output_events_t* list, const clap_event_header_t* event);
};

} // extern "C"

static_assert(sizeof(clap_event_header_t) == 16 && alignof(clap_event_header_t) == 4 &&
              offsetof(clap_event_header_t, time) == 4 && offsetof(clap_event_header_t, space_id) == 8 &&
              offsetof(clap_event_header_t, type) == 10 && offsetof(clap_event_header_t, flags) == 12);
static_assert(sizeof(clap_event_param_value_t) == 56 && offsetof(clap_event_param_value_t, param_id) == 16 &&
              offsetof(clap_event_param_value_t, cookie) == 24 && offsetof(clap_event_param_value_t, note_id) == 32 &&
              offsetof(clap_event_param_value_t, port_index) == 36 && offsetof(clap_event_param_value_t, channel) == 38 &&
              offsetof(clap_event_param_value_t, key) == 40 && offsetof(clap_event_param_value_t, value) == 48);
static_assert(sizeof(clap_input_events_t) == 24 && offsetof(clap_input_events_t, size) == 8 &&
              offsetof(clap_input_events_t, get) == 16);
static_assert(sizeof(clap_output_events_t) == 16 && offsetof(clap_output_events_t, try_push) == 8);
