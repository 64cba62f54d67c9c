// An input that is a pipe (standard input, a named pipe). libsndfile reads
// WAV, AU, AIFF, Ogg and MP3 from a stream: those, told by their first
// bytes, are read straight through, so that an endless pipe streams and no
// copy fills a disk. The others (FLAC, CAF, W64, RF64, ...) it reads only
// from a file it can seek in: those are kept whole first, in a file without
// a name in TMPDIR (default /tmp).
#pragma once

#include <string>
#include <thread>

class PipeInput {
public:
    PipeInput() = default;
    PipeInput(const PipeInput&) = delete;
    PipeInput& operator=(const PipeInput&) = delete;
    ~PipeInput();

    // A descriptor for sf_open_fd, which closes it; -1 with a reason. `name`
    // for messages; source is closed once read when `owned`.
    int open(int source, bool owned, const std::string& name, std::string& error);
    // Read straight through: no length is known before the end.
    bool streamed() const { return streamed_; }
    // Once libsndfile has read to the end: why the pipe failed, "" if it did not.
    std::string failure();

private:
    int openFrom(int source, bool owned, const std::string& name, std::string& error);
    void feed(int source, bool owned, int into, std::string prefix);

    std::thread feeder_;
    bool streamed_ = false;
    int readFailure_ = 0; // errno of the source's failed read, written by the feeder
};
