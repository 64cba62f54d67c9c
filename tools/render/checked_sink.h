// libsndfile's output with every write checked. libsndfile does not report
// every encoder's failed writes (its MP3 encoder drops them), so the tool
// owns the descriptor: a file is written through libsndfile's virtual I/O,
// whose writes are the tool's own; a stream (a pipe, a device, standard
// output) gets a pipe of the tool's, which a thread copies to it, so that
// libsndfile still sees a stream and writes one. Ogg pages pass through an
// OggSerialFixer on either way, so that the same render gives the same bytes.
#pragma once

#include <sndfile.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "tools/render/ogg_serial.h"
#include "tools/render/write_back.h"

// libsndfile's text for its last error on file (null: the last open), or ""
// where it says nothing ("No Error.", "Not a valid error number (-1)",
// "Unspecified internal error."), for a message to append it to.
std::string libraryReason(SNDFILE* file);

class CheckedSink {
public:
    CheckedSink() = default;
    CheckedSink(const CheckedSink&) = delete;
    CheckedSink& operator=(const CheckedSink&) = delete;
    ~CheckedSink();

    // Opens libsndfile's writer on fd, which stays the caller's; a file starts
    // where fd stands. Null with libsndfile's reason, if it gives one, in error.
    SNDFILE* open(int fd, bool stream, SF_INFO* info, std::string& error);
    // After sf_close: false with the reason of the first write that failed.
    bool finish(std::string& error);
    // While writing a file: the reason of its first failed write, or "".
    std::string failureSoFar() const;

private:
    struct FileIo {
        int fd = -1;
        off_t base = 0;  // where the file starts in fd: 0, but for standard output written in place
        int failure = 0; // errno of the first failed write
        bool ogg = false;
        bool rf64 = false;    // its header's PEAK time stamp is cleared as it is written
        OggSerialFixer pages; // for Ogg: the page being written
        std::vector<char> held; // written, not yet handed to the kernel
        WriteBack writeBack;
        bool put(const char* data, size_t count);
        bool drain();
        bool writeOut(const char* data, size_t count);
    };
    // libsndfile writes a few kilobytes at a time: handed on a megabyte at a time.
    static constexpr size_t holdUpTo = 1 << 20;
    static constexpr sf_count_t maxHeader = 4096; // a header write is no larger
    static sf_count_t fileLength(void* self);
    static sf_count_t seek(sf_count_t offset, int whence, void* self);
    static sf_count_t read(void* data, sf_count_t count, void* self);
    static sf_count_t write(const void* data, sf_count_t count, void* self);
    static sf_count_t tell(void* self);
    static constexpr size_t auHeaderSize = 24; // what libsndfile writes
    void copyToStream(int from, bool au, bool ogg);

    FileIo file_;
    std::thread copier_;
    int streamFailure_ = 0;
};
