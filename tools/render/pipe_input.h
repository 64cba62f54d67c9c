// An input that is a pipe (standard input, a named pipe). libsndfile reads
// WAV, AU, AIFF and Ogg from a stream: those, told by their first bytes, are
// read straight through, so that an endless pipe streams and no copy fills a
// disk. The others (FLAC, MP3, CAF, W64, RF64, ...) are kept whole first, in
// a file without a name in TMPDIR (default /tmp), and read from there:
// libsndfile reads them only from a file it can seek in (and MP3 from a pipe
// it reads past its buffers).
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class PipeInput {
public:
    PipeInput() = default;
    PipeInput(const PipeInput&) = delete;
    PipeInput& operator=(const PipeInput&) = delete;
    ~PipeInput();

    // A descriptor for sf_open_fd, which closes it; -1 with a reason. `name`
    // for messages; source is closed once read when `owned`.
    int open(int source, bool owned, const std::string& name, std::string& error);
    // Read straight through: the length shows only at the end.
    bool streamed() const { return streamed_; }
    // The stream's first bytes, as libsndfile gets them (a sox stream's
    // length marker set to "unknown", so that it is read to its end).
    const std::vector<unsigned char>& head() const { return head_; }
    // Once libsndfile stopped reading: why the pipe failed before its end, ""
    // if it did not. A stream that goes on after its audio (another file, a
    // chunk after the data) is left: nothing waits for it.
    std::string failure();

private:
    struct Feed {
        std::atomic<bool> done{false}; // the source ended or failed, and readFailure is set
        int readFailure = 0;           // errno of the source's failed read
    };

    int openFrom(int source, bool owned, const std::string& name, std::string& error);
    static void feed(const std::shared_ptr<Feed>& state, int source, bool owned, int into,
                     std::vector<unsigned char> head);

    std::thread feeder_;
    std::shared_ptr<Feed> feed_ = std::make_shared<Feed>();
    std::vector<unsigned char> head_;
    bool streamed_ = false;
};
