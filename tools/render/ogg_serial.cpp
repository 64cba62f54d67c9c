#include "tools/render/ogg_serial.h"

#include <array>
#include <cstring>

namespace {

// Ogg's page checksum: CRC-32 with the polynomial 0x04c11db7, most
// significant bit first, starting from 0, over the page with its checksum
// field zeroed.
constexpr std::array<uint32_t, 256> crcTable = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            r = (r & 0x80000000u) != 0 ? (r << 1) ^ 0x04c11db7u : r << 1;
        table[i] = r;
    }
    return table;
}();

uint32_t pageCrc(const unsigned char* page, size_t size)
{
    uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i)
        crc = (crc << 8) ^ crcTable[((crc >> 24) ^ page[i]) & 0xff];
    return crc;
}

void putLittleEndian(unsigned char* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

constexpr size_t headerSize = 27; // before the segment table
constexpr size_t serialAt = 14;
constexpr size_t crcAt = 22;

// The size of the page that starts the bytes, or 0 while it is not whole.
size_t wholePage(const unsigned char* p, size_t available)
{
    if (available < headerSize)
        return 0;
    const size_t segments = p[26];
    if (available < headerSize + segments)
        return 0;
    size_t size = headerSize + segments;
    for (size_t i = 0; i < segments; ++i)
        size += p[headerSize + i];
    return available >= size ? size : 0;
}

} // namespace

bool OggSerialFixer::write(const char* data, size_t count, const Send& send)
{
    pending_.insert(pending_.end(), data, data + count);
    size_t used = 0;
    bool sent = true;
    while (sent) {
        auto* page = reinterpret_cast<unsigned char*>(pending_.data() + used);
        const size_t available = pending_.size() - used;
        if (available >= 4 && std::memcmp(page, "OggS", 4) != 0) { // not a page: passed on as it came
            sent = send(pending_.data() + used, available);
            used = pending_.size();
            break;
        }
        const size_t size = wholePage(page, available);
        if (size == 0)
            break;
        putLittleEndian(page + serialAt, serial);
        putLittleEndian(page + crcAt, 0);
        putLittleEndian(page + crcAt, pageCrc(page, size));
        sent = send(pending_.data() + used, size);
        used += size;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
    return sent;
}

bool OggSerialFixer::finish(const Send& send)
{
    const bool sent = pending_.empty() || send(pending_.data(), pending_.size());
    pending_.clear();
    return sent;
}
