// The finished files of a batch put in place in groups, on a thread of its
// own while the others render: one flush of the file system for the whole
// group (syncfs), then each file's own flush (little is left for it) and its
// rename over the old file, side by side, then each folder's flush once.
// The group is whatever finished while the last one was being committed,
// so groups grow as long as a flush takes, and no more files wait (each
// holds a descriptor) than a bound.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/render/output_file.h"

class GroupCommitter {
public:
    // Called on the committer's thread for each file that could not be put
    // in place, and for a folder that could not be flushed.
    using Failed = std::function<void(const std::string& why)>;
    explicit GroupCommitter(Failed failed);
    GroupCommitter(const GroupCommitter&) = delete;
    GroupCommitter& operator=(const GroupCommitter&) = delete;
    ~GroupCommitter() { finish(); }

    // A finished file, named by its input for messages, with the seconds of
    // audio it holds; waits while many are waiting.
    void add(std::unique_ptr<OutputFile> output, const std::string& input, double seconds);
    // Once every file is added: commits the rest and returns when all are done.
    void finish();
    size_t placed() const { return placed_; }
    double seconds() const { return seconds_; }

private:
    struct Waiting {
        std::unique_ptr<OutputFile> output;
        std::string input;
        double seconds;
    };
    static constexpr size_t waitingMost = 256;
    static constexpr size_t flushersMost = 16;
    void run();
    void commit(std::vector<Waiting>& group);

    Failed failed_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Waiting> waiting_;
    bool finishing_ = false;
    size_t placed_ = 0;
    double seconds_ = 0;
    std::thread thread_;
};
