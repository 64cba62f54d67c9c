/*
 * Loads a CLAP module, drives one plug-in instance through its function tables and carries its
 * state through in-memory streams. Control runs from a loaded ClapModule, whose factory the
 * instance borrows by reference, to create, activate, process or flush, and release. The module
 * has to stay loaded until the instance is released, since the plug-in's functions live in the
 * library. Parameter changes become a ClapEventList that exists only for the length of one call.
 * State passes as a small blob through a fixed buffer, with the same code serving instances and
 * bare plug-in pointers.
 */
#include "host/clap_host.h"

#include <cstring>

#include "host/shared_library.h"
#include "shared/state_blob.h"

namespace {

const void* hostGetExtension(const clap_host_t*, const char*) { return nullptr; }
// Serves the restart, process and callback requests alike and drops them, so a plug-in that asks
// for a main-thread callback here never gets one.
void hostRequest(const clap_host_t*) {}

constexpr clap_host_t testHost = {
    .clap_version = CLAP_VERSION,
    .host_data = nullptr,
    .name = "qvfx host",
    .vendor = "",
    .url = "",
    .version = "1.0",
    .get_extension = hostGetExtension,
    .request_restart = hostRequest,
    .request_process = hostRequest,
    .request_callback = hostRequest,
};

// Memory behind both stream directions: size is how much has been written or supplied, at is how
// far reading has come. Neither passes the 64 bytes of the buffer.
struct ByteStream {
    uint8_t bytes[64];
    uint64_t size = 0;
    uint64_t at = 0;
};

// Takes what fits and reports that count, as CLAP streams may. With 60 bytes held, a write of 10
// stores 4 and returns 4; the next one returns 0.
int64_t streamWrite(const clap_ostream_t* stream, const void* buffer, uint64_t size)
{
    auto* s = static_cast<ByteStream*>(stream->ctx);
    const uint64_t room = sizeof s->bytes - s->size;
    const uint64_t n = size < room ? size : room;
    std::memcpy(s->bytes + s->size, buffer, n);
    s->size += n;
    return static_cast<int64_t>(n);
}

// Returns 0 once at reaches size, which CLAP reads as the end of the stream.
int64_t streamRead(const clap_istream_t* stream, void* buffer, uint64_t size)
{
    auto* s = static_cast<ByteStream*>(stream->ctx);
    const uint64_t left = s->size - s->at;
    const uint64_t n = size < left ? size : left;
    std::memcpy(buffer, s->bytes + s->at, n);
    s->at += n;
    return static_cast<int64_t>(n);
}

const void* extension(const clap_plugin_t* plugin, const char* id)
{
    return plugin != nullptr ? plugin->get_extension(plugin, id) : nullptr;
}

} // namespace

const clap_host_t* clapTestHost() { return &testHost; }

bool ClapModule::load(const std::string& clapPath)
{
    unload();
#ifdef __APPLE__
    const std::string binary = clapPath + "/Contents/MacOS/qvfx_hipass";
#else
    const std::string& binary = clapPath;
#endif
    library_ = openLibrary(binary, error_);
    if (library_ == nullptr)
        return false;
    entry_ = static_cast<const clap_plugin_entry_t*>(librarySymbol(library_, "clap_entry"));
    // The order matters: the version is checked before init is called, as an entry of another
    // version may have a different layout.
    if (entry_ == nullptr || !clap_version_is_compatible(entry_->clap_version) || !entry_->init(clapPath.c_str())) {
        error_ = clapPath + ": no clap_entry of a CLAP 1 version, or its init failed";
        // Closed by hand rather than through unload, because unload calls deinit and that may only
        // follow an init that succeeded.
        closeLibrary(library_);
        library_ = nullptr;
        entry_ = nullptr;
        return false;
    }
    factory_ = static_cast<const clap_plugin_factory_t*>(entry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
    if (factory_ == nullptr) {
        error_ = clapPath + ": no plug-in factory";
        // Here init has succeeded, so unload's deinit is due before the library closes.
        unload();
        return false;
    }
    return true;
}

void ClapModule::unload()
{
    if (library_ == nullptr)
        return;
    entry_->deinit();
    closeLibrary(library_);
    library_ = nullptr;
    entry_ = nullptr;
    factory_ = nullptr;
}

ClapEventList::ClapEventList(const std::vector<ClapChange>& changes)
{
    // Events keep the caller's order. CLAP expects them sorted by time, so the changes must come
    // with ascending offsets.
    for (const ClapChange& c : changes) {
        clap_event_param_value_t event{};
        event.header = {sizeof event, c.time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
        event.param_id = c.param;
        // In CLAP, -1 is the wildcard for note, port, channel and key, so the change applies to
        // the parameter as a whole and not to one voice.
        event.note_id = -1;
        event.port_index = -1;
        event.channel = -1;
        event.key = -1;
        event.value = c.value;
        events_.push_back(event);
    }
    // The callbacks find the events through this pointer, so the object must stay in place while
    // its list is in use. The vector no longer grows after construction, which keeps the header
    // pointers from get valid.
    list_.ctx = this;
    list_.size = [](const clap_input_events_t* list) {
        return static_cast<uint32_t>(static_cast<const ClapEventList*>(list->ctx)->events_.size());
    };
    list_.get = [](const clap_input_events_t* list, uint32_t index) -> const clap_event_header_t* {
        const auto& events = static_cast<const ClapEventList*>(list->ctx)->events_;
        return index < events.size() ? &events[index].header : nullptr;
    };
}

bool ClapInstance::create()
{
    release();
    const clap_plugin_factory_t* factory = module_.factory();
    const clap_plugin_descriptor_t* descriptor = factory->get_plugin_descriptor(factory, 0);
    if (descriptor == nullptr)
        return false;
    plugin_ = factory->create_plugin(factory, &testHost, descriptor->id);
    // A plug-in whose init fails must still be destroyed; release does that and clears plugin_,
    // which makes the return value false.
    if (plugin_ != nullptr && !plugin_->init(plugin_))
        release();
    return plugin_ != nullptr;
}

void ClapInstance::release()
{
    deactivate();
    if (plugin_ != nullptr)
        plugin_->destroy(plugin_);
    plugin_ = nullptr;
}

bool ClapInstance::activate(double sampleRate, uint32_t maxFrames)
{
    deactivate();
    if (!plugin_->activate(plugin_, sampleRate, 1, maxFrames))
        return false;
    // Set as soon as activate succeeds, so deactivate still takes the plug-in down when
    // start_processing returns false.
    active_ = true;
    return plugin_->start_processing(plugin_);
}

void ClapInstance::deactivate()
{
    if (!active_)
        return;
    plugin_->stop_processing(plugin_);
    plugin_->deactivate(plugin_);
    active_ = false;
}

clap_process_status ClapInstance::process(const float* in, float* out, uint32_t frames,
                                          const std::vector<ClapChange>& changes)
{
    const ClapEventList events(changes);
    return process(in, out, frames, events.list());
}

clap_process_status ClapInstance::process(const float* in, float* out, uint32_t frames,
                                          const clap_input_events_t* events)
{
    // CLAP uses one buffer struct with non-const channel pointers for both directions, hence the
    // cast.
    float* inChannels[1] = {const_cast<float*>(in)};
    float* outChannels[1] = {out};
    const clap_audio_buffer_t input = {inChannels, nullptr, 1, 0, 0};
    clap_audio_buffer_t output = {outChannels, nullptr, 1, 0, 0};
    // Accepts the plug-in's output events and discards them, so the plug-in always has a list to
    // push to.
    const clap_output_events_t outEvents = {nullptr, [](const clap_output_events_t*, const clap_event_header_t*) {
                                                return true;
                                            }};
    // The -1 says that no steady sample time is available, and the null transport that the host is
    // free-running. One input and one output port follow, each with a single channel.
    const clap_process_t data = {-1, frames, nullptr, &input, &output, 1, 1, events, &outEvents};
    return plugin_->process(plugin_, &data);
}

void ClapInstance::flush(const std::vector<ClapChange>& changes)
{
    const ClapEventList events(changes);
    flush(events.list());
}

void ClapInstance::flush(const clap_input_events_t* events) { params()->flush(plugin_, events, nullptr); }

const clap_plugin_params_t* ClapInstance::params() const
{
    return static_cast<const clap_plugin_params_t*>(extension(plugin_, CLAP_EXT_PARAMS));
}

bool clapLoadState(const clap_plugin_t* plugin, float cutoffHz)
{
    const auto* state = static_cast<const clap_plugin_state_t*>(extension(plugin, CLAP_EXT_STATE));
    ByteStream bytes;
    stateBlobEncode(cutoffHz, bytes.bytes);
    // Limits reading to the blob: a plug-in that asks for 16 bytes gets 4, then 0.
    bytes.size = stateBlobSize;
    const clap_istream_t stream = {&bytes, streamRead};
    return state != nullptr && state->load(plugin, &stream);
}

bool clapSaveState(const clap_plugin_t* plugin, float* cutoffHz)
{
    const auto* state = static_cast<const clap_plugin_state_t*>(extension(plugin, CLAP_EXT_STATE));
    ByteStream bytes;
    const clap_ostream_t stream = {&bytes, streamWrite};
    // The size must match exactly, so a state that is shorter or longer is refused and *cutoffHz
    // keeps its old value.
    if (state == nullptr || !state->save(plugin, &stream) || bytes.size != stateBlobSize)
        return false;
    *cutoffHz = stateBlobDecode(bytes.bytes);
    return true;
}

bool ClapInstance::load(float cutoffHz) { return clapLoadState(plugin_, cutoffHz); }

bool ClapInstance::save(float* cutoffHz) { return clapSaveState(plugin_, cutoffHz); }
