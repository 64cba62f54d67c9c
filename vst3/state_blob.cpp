/*
 * Measures the stream by seeking to its end, rewinds, then fills one malloc buffer in chunks,
 * setting the outputs only on success.
 */
#include "vst3/state_blob.h"

#include <cstdlib>

namespace {

constexpr int64_t largestStreamRead = 2147483647;

} // namespace

int stateRead(IBStream* stream, uint8_t** data, int64_t* length)
{
    const IBStreamVtbl* ops = stream->lpVtbl;
    int64_t size = 0;
    if (ops->seek(stream, 0, kIBSeekEnd, nullptr) != kResultOk || ops->tell(stream, &size) != kResultOk ||
        ops->seek(stream, 0, kIBSeekSet, nullptr) != kResultOk)
        return -1;
    // Handled before malloc, which may return null for zero bytes and would make an empty stream
    // look like a failure.
    if (size <= 0) {
        *data = nullptr;
        *length = size;
        return 0;
    }
    auto* buffer = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
    if (buffer == nullptr)
        return -1;
    // One request per chunk; a short or failed read is a failure, not something to resume.
    for (int64_t done = 0; done < size;) {
        const int64_t left = size - done;
        // The count is an int32_t, so 3000000000 bytes take two reads: 2147483647, then 852516353.
        const auto chunk = static_cast<int32_t>(left < largestStreamRead ? left : largestStreamRead);
        int32_t got = 0;
        if (ops->read(stream, buffer + done, chunk, &got) != kResultOk || got != chunk) {
            // The caller has not received this buffer yet, so it must be freed here.
            std::free(buffer);
            return -1;
        }
        done += chunk;
    }
    *data = buffer;
    *length = size;
    return 0;
}
