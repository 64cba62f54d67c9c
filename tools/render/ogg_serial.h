// Ogg pages with one fixed stream serial number. libsndfile draws the
// serial from the clock, so two renders of the same input would differ in
// every page; a render writes one logical stream, whose serial may be any
// number, so the same one is written each time and the same input gives the
// same file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class OggSerialFixer {
public:
    // Takes the bytes of whole or partial pages; sends on each page once it
    // is whole, with the fixed serial and its checksum computed again. False
    // as soon as send is.
    using Send = std::function<bool(const char* data, size_t count)>;
    bool write(const char* data, size_t count, const Send& send);
    // Sends what is left of a page cut short, as it came.
    bool finish(const Send& send);
    // Bytes taken and not yet sent.
    size_t pending() const { return pending_.size(); }

    static constexpr uint32_t serial = 0x71766678; // "qvfx"

private:
    std::vector<char> pending_;
};
