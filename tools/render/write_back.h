// Starts the kernel writing a file's new bytes out to the disk while more
// are written, on a thread of its own (handing pages to the disk costs
// the caller as much as writing them), so that the flush before the file
// takes its place has little left to do.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class WriteBack {
public:
    WriteBack() = default;
    WriteBack(const WriteBack&) = delete;
    WriteBack& operator=(const WriteBack&) = delete;
    ~WriteBack() { stop(); }

    // Nothing is started before the first few megabytes.
    void start(int fd);
    // The file now holds this many bytes.
    void wrote(int64_t bytes);
    void stop();

private:
    static constexpr int64_t every = 4 << 20;
    void run();

    int fd_ = -1;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int64_t written_ = 0;
    int64_t started_ = 0; // written out up to here, or on its way
    bool stopping_ = false;
};
