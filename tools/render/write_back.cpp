/*
 * A caller reports the file's size through wrote(), and each time another 4 MiB has gathered the
 * thread in run() hands that range to the kernel. The mutex guards written_, started_ and
 * stopping_.
 */
#include "tools/render/write_back.h"

#include <fcntl.h>

void WriteBack::start(int fd) { fd_ = fd; }

// The thread starts with the first write-back due: a short file never needs one.
void WriteBack::wrote(int64_t bytes)
{
    if (fd_ < 0)
        return;
    bool due = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        written_ = bytes;
        due = written_ - started_ >= every;
    }
    if (due && !thread_.joinable())
        thread_ = std::thread([this] { run(); });
    if (due)
        changed_.notify_one();
}

void WriteBack::stop()
{
    // Not joinable when no write-back came due or after an earlier stop(), so the destructor may
    // call it again.
    if (!thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_one();
    thread_.join();
}

void WriteBack::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || written_ - started_ >= every; });
        if (stopping_)
            return;
        // Claimed before unlocking, so wrote() measures from the new start: after 0 to 5 MiB, the
        // next is due at 9 MiB.
        const int64_t from = started_, to = written_;
        started_ = to;
        lock.unlock();
#ifdef SYNC_FILE_RANGE_WRITE
        sync_file_range(fd_, from, to - from, SYNC_FILE_RANGE_WRITE);
#endif
        lock.lock();
    }
}
