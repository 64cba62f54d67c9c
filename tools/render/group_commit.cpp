/*
 * Puts finished render outputs in place on one background thread, a group at a time. add() queues
 * a file, run() takes the whole queue at once, and commit() flushes it, places the files side by
 * side and reports failures. One mutex guards the queue and the finishing flag. The counts are
 * written on the committer's thread without it, so they are settled once finish() has joined that
 * thread.
 */
#include "tools/render/group_commit.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>

GroupCommitter::GroupCommitter(Failed failed) : failed_(std::move(failed)), thread_([this] { run(); }) {}

void GroupCommitter::add(std::unique_ptr<OutputFile> output, const std::string& input, double seconds)
{
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return waiting_.size() < waitingMost; });
        waiting_.push_back({std::move(output), input, seconds});
    }
    changed_.notify_all();
}

void GroupCommitter::finish()
{
    // A second call, as when the destructor follows an explicit finish(), finds nothing to join
    // and returns.
    if (!thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        finishing_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void GroupCommitter::run()
{
    for (;;) {
        std::vector<Waiting> group;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return finishing_ || !waiting_.empty(); });
            // Empty here means finishing, since the wait has ended; files still queued get one
            // more round first.
            if (waiting_.empty())
                return;
            group.swap(waiting_);
        }
        changed_.notify_all();
        commit(group);
    }
}

void GroupCommitter::commit(std::vector<Waiting>& group)
{
    syncfs(group.front().output->descriptor());
    std::vector<std::string> errors(group.size());
    // One char a file: a vector of bool packs its bits, and the flushers would race on shared
    // bytes.
    std::vector<char> placed(group.size(), 0);
    std::atomic<size_t> next{0};
    std::vector<std::thread> flushers(std::min(group.size(), flushersMost));
    for (std::thread& flusher : flushers)
        flusher = std::thread([&] {
            for (size_t i; (i = next++) < group.size();)
                placed[i] = group[i].output->place(errors[i]) ? 1 : 0;
        });
    for (std::thread& flusher : flushers)
        flusher.join();
    std::map<std::string, const OutputFile*> folders; // a folder, and a file placed in it
    for (size_t i = 0; i < group.size(); ++i) {
        if (placed[i] == 0) {
            failed_(group[i].input + ": " + errors[i]);
            continue;
        }
        folders.emplace(group[i].output->folder(), group[i].output.get());
        ++placed_;
        seconds_ += group[i].seconds;
    }
    for (const auto& [folder, output] : folders)
        if (std::string error; !output->flushFolder(error))
            failed_("the folder " + folder + " could not be flushed to the disk: a power cut could still lose its "
                    "new files");
}
