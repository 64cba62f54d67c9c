// CLAP 1.2 declarations, written from the format's published binary facts:
// scalar types, the version, the host record and the tags every slot
// carries. Every layout is the same on LP64 and LLP64; the static_asserts
// hold it to the measured sizes and offsets.
//
// Thread tags on every slot, as the format gives them:
//   [main-thread]   the instance's one main thread
//   [audio-thread]  the real-time context: no allocation, no waiting lock,
//                   no system call; never concurrent with itself
//   [thread-safe]   any thread, also concurrently
// followed, where the format adds them, by the instance state required
// ("& active", "& !active", "& processing").
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

using clap_id = uint32_t;
inline constexpr clap_id CLAP_INVALID_ID = UINT32_MAX;
inline constexpr uint32_t CLAP_NAME_SIZE = 256;
inline constexpr uint32_t CLAP_PATH_SIZE = 1024;

struct clap_version_t {
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
};
inline constexpr clap_version_t CLAP_VERSION = {1, 2, 10};
// Every 1.x release keeps the binary interface; 0.x had none.
inline constexpr bool clap_version_is_compatible(clap_version_t v) { return v.major >= 1; }

struct clap_host_t {
    clap_version_t clap_version;
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    const void* (*get_extension)(const clap_host_t* host, const char* extension_id); // [thread-safe]
    void (*request_restart)(const clap_host_t* host);                                // [thread-safe]
    void (*request_process)(const clap_host_t* host);                                // [thread-safe]
    void (*request_callback)(const clap_host_t* host);                               // [thread-safe]
};

} // extern "C"

static_assert(sizeof(clap_version_t) == 12 && alignof(clap_version_t) == 4);
static_assert(offsetof(clap_version_t, minor) == 4 && offsetof(clap_version_t, revision) == 8);
static_assert(sizeof(clap_host_t) == 88 && alignof(clap_host_t) == 8 && offsetof(clap_host_t, host_data) == 16 &&
              offsetof(clap_host_t, name) == 24 && offsetof(clap_host_t, vendor) == 32 &&
              offsetof(clap_host_t, url) == 40 && offsetof(clap_host_t, version) == 48 &&
              offsetof(clap_host_t, get_extension) == 56 && offsetof(clap_host_t, request_restart) == 64 &&
              offsetof(clap_host_t, request_process) == 72 && offsetof(clap_host_t, request_callback) == 80);
