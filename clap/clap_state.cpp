// The state extension: the 4-byte blob every format saves. [main-thread],
// also beside process: the value crosses to the audio thread through the
// state lock, which the audio thread never waits for.
#include "clap/clap_plugin.h"
#include "shared/state_blob.h"

namespace {

// Writes every byte, in as many calls as the stream takes; false at the
// first error or a call that writes nothing or more than it was given.
bool writeAll(const clap_ostream_t* stream, const uint8_t* bytes, uint64_t size)
{
    for (uint64_t done = 0; done < size;) {
        const int64_t written = stream->write(stream, bytes + done, size - done);
        if (written <= 0 || static_cast<uint64_t>(written) > size - done)
            return false;
        done += static_cast<uint64_t>(written);
    }
    return true;
}

// Reads to the end of the stream, at most `capacity` bytes; the count read,
// or -1 for an error, a call that reads more than it was given, or a stream
// longer than capacity.
int64_t readAll(const clap_istream_t* stream, uint8_t* bytes, uint64_t capacity)
{
    uint64_t done = 0;
    for (;;) {
        uint8_t* into = bytes + done;
        const uint64_t room = capacity - done;
        if (room == 0)
            return -1;
        const int64_t read = stream->read(stream, into, room);
        if (read == 0)
            return static_cast<int64_t>(done);
        if (read < 0 || static_cast<uint64_t>(read) > room)
            return -1;
        done += static_cast<uint64_t>(read);
    }
}

bool stateSave(const clap_plugin_t* plugin, const clap_ostream_t* stream)
{
    ClapPlugin* record = clapRecord(plugin);
    if (record == nullptr || stream == nullptr || stream->write == nullptr)
        return false;
    uint8_t blob[stateBlobSize];
    stateBlobEncode(filterSavedValue(&record->filter, parameterCutoff), blob);
    return writeAll(stream, blob, stateBlobSize);
}

// Only a stream of exactly the blob's four bytes, holding a number, loads.
bool stateLoad(const clap_plugin_t* plugin, const clap_istream_t* stream)
{
    ClapPlugin* record = clapRecord(plugin);
    if (record == nullptr || stream == nullptr || stream->read == nullptr)
        return false;
    uint8_t blob[stateBlobSize + 1]; // one more, to tell a longer stream
    float value = 0.0f;
    if (!stateBlobLoads(blob, readAll(stream, blob, sizeof blob), &value))
        return false;
    filterLoad(&record->filter, parameterCutoff, value);
    return true;
}

} // namespace

constexpr clap_plugin_state_t clapState = {.save = stateSave, .load = stateLoad};
