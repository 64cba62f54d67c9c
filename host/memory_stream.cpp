/*
 * Serves IBStream calls from a byte vector. Each function in the table gets the object as an
 * untyped pointer, turns it back into a MemoryStream and works on its one shared position, so a
 * read after a write starts where the write ended unless a seek comes between. The object's own
 * fields decide whether a call fails or delivers less.
 */
#include "host/memory_stream.h"
#include "host/static_unknown.h"
#include "shared/state_blob.h"

#include <algorithm>
#include <cstring>

namespace {

MemoryStream* self(void* s) { return static_cast<MemoryStream*>(s); }

tresult streamRead(void* s, void* buffer, int32_t numBytes, int32_t* numBytesRead)
{
    MemoryStream* m = self(s);
    ++m->reads;
    int64_t count = 0;
    if (!m->failRead && numBytes > 0) {
        // A seek may leave the position past the end, making the difference negative; the clamp
        // turns such a read into 0 bytes. With 10 bytes, position 8 and 4 requested, count is 2,
        // and a readLimit of 1 cuts it to 1.
        const int64_t available = std::max<int64_t>(0, static_cast<int64_t>(m->bytes.size()) - m->position);
        count = std::min<int64_t>(numBytes, available);
        if (m->readLimit >= 0)
            count = std::min<int64_t>(count, m->readLimit);
        if (count > 0)
            std::memcpy(buffer, m->bytes.data() + m->position, static_cast<size_t>(count));
        m->position += count;
    }
    if (numBytesRead != nullptr)
        *numBytesRead = static_cast<int32_t>(count);
    return m->failRead || m->readAnswersFalse ? kResultFalse : kResultOk;
}

tresult streamWrite(void* s, void* buffer, int32_t numBytes, int32_t* numBytesWritten)
{
    MemoryStream* m = self(s);
    ++m->writes;
    int32_t count = 0;
    if (!m->failWrite && numBytes > 0) {
        count = m->writeLimit >= 0 ? std::min(numBytes, m->writeLimit) : numBytes;
        const auto end = static_cast<size_t>(m->position + count);
        // The vector only grows here, so overwriting the middle keeps the tail; after a seek past
        // the end, resize fills the gap with zeros.
        if (m->bytes.size() < end)
            m->bytes.resize(end);
        std::memcpy(m->bytes.data() + m->position, buffer, static_cast<size_t>(count));
        m->position += count;
    }
    if (numBytesWritten != nullptr)
        *numBytesWritten = count;
    return m->failWrite || m->writeAnswersFalse ? kResultFalse : kResultOk;
}

tresult streamSeek(void* s, int64_t pos, int32_t mode, int64_t* result)
{
    MemoryStream* m = self(s);
    if (m->failSeek)
        return kResultFalse;
    const int64_t base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? m->position : static_cast<int64_t>(m->bytes.size());
    // An unknown mode took the size as its base above, but is refused here before the position
    // changes.
    if (mode < kIBSeekSet || mode > kIBSeekEnd || base + pos < 0)
        return kInvalidArgument;
    m->position = base + pos;
    if (result != nullptr)
        *result = m->position;
    return kResultOk;
}

tresult streamTell(void* s, int64_t* pos)
{
    MemoryStream* m = self(s);
    if (m->failTell || pos == nullptr)
        return kResultFalse;
    *pos = m->position;
    return kResultOk;
}

constexpr IBStreamVtbl memoryStreamVtbl = {
    .unknown = hostStaticUnknown,
    .read = streamRead,
    .write = streamWrite,
    .seek = streamSeek,
    .tell = streamTell,
};

} // namespace

MemoryStream::MemoryStream() : lpVtbl(&memoryStreamVtbl) {}

MemoryStream::MemoryStream(std::vector<uint8_t> content) : lpVtbl(&memoryStreamVtbl), bytes(std::move(content)) {}

std::vector<uint8_t> floatBlob(float value)
{
    std::vector<uint8_t> bytes(stateBlobSize);
    stateBlobEncode(value, bytes.data());
    return bytes;
}

float floatFromBlob(const std::vector<uint8_t>& bytes) { return stateBlobDecode(bytes.data()); }
