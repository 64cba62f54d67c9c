#include "tools/render/pipe_input.h"
#include "tools/render/stated_length.h"
#include "tools/render/write_all.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Whether libsndfile reads this type from a stream, by its first bytes.
bool readsFromStream(const std::vector<unsigned char>& head)
{
    auto at = [&](size_t offset, const char* tag) {
        return head.size() >= offset + std::strlen(tag) && std::memcmp(&head[offset], tag, std::strlen(tag)) == 0;
    };
    return (at(0, "RIFF") && at(8, "WAVE")) || at(0, ".snd") || (at(0, "FORM") && (at(8, "AIFF") || at(8, "AIFC"))) ||
           at(0, "OggS");
}

// Reads up to count bytes, fewer only at the end; false with errno on an error.
bool readUpTo(int fd, std::vector<unsigned char>& into, size_t count)
{
    into.resize(count);
    size_t got = 0;
    while (got < count) {
        const ssize_t n = read(fd, into.data() + got, count - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    into.resize(got);
    return true;
}

uint32_t little32(const unsigned char* at) { return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24; }
uint32_t big32(const unsigned char* at) { return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3]; }

// Appends up to count more bytes; false with errno on an error.
bool readMore(int fd, std::vector<unsigned char>& head, size_t count)
{
    std::vector<unsigned char> more;
    if (!readUpTo(fd, more, count))
        return false;
    head.insert(head.end(), more.begin(), more.end());
    return true;
}

// A stream's header, read no further than it goes: up to the audio's chunk
// of a WAV or AIFF, the fixed part of an AU's, or the first bytes of another
// type, so that a live stream is not held up. False with errno on an error.
bool readHeader(int fd, std::vector<unsigned char>& head)
{
    if (!readUpTo(fd, head, 12))
        return false;
    auto is = [&](size_t at, const char* tag) { return head.size() >= at + 4 && std::memcmp(&head[at], tag, 4) == 0; };
    const bool riff = is(0, "RIFF") && is(8, "WAVE");
    const bool form = is(0, "FORM") && (is(8, "AIFF") || is(8, "AIFC"));
    if (is(0, ".snd"))
        return readMore(fd, head, 12);
    while ((riff || form) && head.size() + 8 <= statedLengthHeadBytes) {
        const size_t at = head.size();
        if (!readMore(fd, head, 8))
            return false;
        if (head.size() < at + 8 || is(at, riff ? "data" : "SSND"))
            return true;
        const uint32_t body = riff ? little32(&head[at + 4]) : big32(&head[at + 4]);
        if (head.size() + body + (body & 1) > statedLengthHeadBytes)
            return true;
        if (!readMore(fd, head, body + (body & 1)))
            return false;
    }
    return true;
}

} // namespace

PipeInput::~PipeInput()
{
    // A feeder still at its source (a render that failed, a stream that goes
    // on) holds only its own share of the state; the process's exit ends it.
    if (feeder_.joinable())
        feeder_.detach();
}

std::string PipeInput::failure()
{
    if (!feed_->done.load(std::memory_order_acquire))
        return ""; // libsndfile stopped before the source ended: what follows is no audio of it
    if (feeder_.joinable())
        feeder_.join();
    return feed_->readFailure != 0 ? std::strerror(feed_->readFailure) : "";
}

// The head, then the rest, until the source ends or libsndfile closes its end
// (a write then fails with EPIPE, SIGPIPE blocked here).
void PipeInput::feed(const std::shared_ptr<Feed>& state, int source, bool owned, int into,
                     std::vector<unsigned char> head)
{
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    std::vector<char> buffer(1 << 16);
    bool open = writeAll(into, reinterpret_cast<const char*>(head.data()), head.size());
    while (open) {
        const ssize_t n = read(source, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            state->readFailure = errno;
        if (n <= 0) {
            state->done.store(true, std::memory_order_release);
            break;
        }
        open = writeAll(into, buffer.data(), static_cast<size_t>(n));
    }
    close(into);
    if (owned)
        close(source);
}

int PipeInput::open(int source, bool owned, const std::string& name, std::string& error)
{
    const int fd = openFrom(source, owned, name, error);
    // Once streaming has begun the feeder closes an owned source. In every other case, failures
    // included, it is done with here.
    if (owned && !streamed_)
        close(source);
    return fd;
}

int PipeInput::openFrom(int source, bool owned, const std::string& name, std::string& error)
{
    if (!readHeader(source, head_)) {
        error = "cannot read " + name + ": " + std::strerror(errno);
        return -1;
    }
    if (readsFromStream(head_)) {
        if (const size_t at = soxStreamMarkerAt(head_.data(), head_.size()); at != 0)
            std::memset(&head_[at], 0xFF, 4);
        int ends[2];
        if (pipe(ends) != 0) {
            error = "cannot read " + name + ": " + std::strerror(errno);
            return -1;
        }
        streamed_ = true;
        feeder_ = std::thread(feed, feed_, source, owned, ends[1], head_);
        return ends[0];
    }
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string folder = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::string pattern = folder + "/.qvfx-stdin-XXXXXX";
        fd = mkstemp(pattern.data());
        if (fd >= 0)
            unlink(pattern.c_str());
    }
    auto keepFailed = [&](const char* why) {
        error = "cannot keep " + name + " in " + folder + ": " + why;
        if (fd >= 0)
            close(fd);
        return -1;
    };
    if (fd < 0)
        return keepFailed(std::strerror(errno));
    std::vector<char> buffer(1 << 16);
    if (!writeAll(fd, reinterpret_cast<const char*>(head_.data()), head_.size()))
        return keepFailed(std::strerror(errno));
    for (;;) {
        const ssize_t n = read(source, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = "cannot read " + name + ": " + std::strerror(errno);
            close(fd);
            return -1;
        }
        if (n == 0)
            break;
        if (!writeAll(fd, buffer.data(), static_cast<size_t>(n)))
            return keepFailed(std::strerror(errno));
    }
    if (lseek(fd, 0, SEEK_SET) != 0)
        return keepFailed(std::strerror(errno));
    head_.resize(statedLengthHeadBytes);
    const ssize_t got = pread(fd, head_.data(), head_.size(), 0);
    head_.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return fd;
}
