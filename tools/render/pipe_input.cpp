/*
 * Turns a source that may not be seekable into a descriptor that libsndfile can read. The first
 * bytes decide the way: types readable front to back go through a pipe filled by a feeder thread,
 * and the rest are copied whole into a nameless temporary file. open also settles who closes the
 * source. failure belongs after the reading is over, because on a pipe a read error looks to the
 * reader like an early end.
 */
#include "tools/render/pipe_input.h"
#include "tools/render/write_all.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Enough of a header to tell the types apart.
constexpr size_t sniffBytes = 12;

// Whether libsndfile reads this type from a stream, by its first bytes.
bool readsFromStream(const std::string& head)
{
    auto at = [&](size_t offset, const char* tag) { return head.compare(offset, std::strlen(tag), tag) == 0; };
    // MP3 has either an ID3 tag or a frame header, which starts with eleven set bits: 0xFF, then a
    // byte such as 0xFB, where 0xFB & 0xE0 is 0xE0. The casts matter where char is signed, as 0xFF
    // would compare as -1.
    const bool mp3 = at(0, "ID3") || (head.size() >= 2 && static_cast<unsigned char>(head[0]) == 0xFF &&
                                      (static_cast<unsigned char>(head[1]) & 0xE0) == 0xE0);
    // RIFF and FORM are shared by other kinds of file, so the tag at offset 8, after the four-byte
    // size, must match too.
    return (at(0, "RIFF") && at(8, "WAVE")) || at(0, ".snd") || (at(0, "FORM") && (at(8, "AIFF") || at(8, "AIFC"))) ||
           at(0, "OggS") || mp3;
}

// Reads up to count bytes, fewer only at the end; false with errno on an error.
bool readUpTo(int fd, std::string& into, size_t count)
{
    std::vector<char> buffer(count);
    size_t got = 0;
    // A pipe may hand over less than asked, say 4 bytes and then 8, so one read is not enough to
    // judge the header.
    while (got < count) {
        const ssize_t n = read(fd, buffer.data() + got, count - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    into.assign(buffer.data(), got);
    return true;
}

} // namespace

PipeInput::~PipeInput()
{
    // After a failed render the feeder may wait on its source for good; the
    // process's exit ends it.
    if (feeder_.joinable())
        feeder_.detach();
}

// Waits for the feeder to finish, which also makes its readFailure_ visible to this thread.
// Calling it while the pipe's reader still has data to take could block for good.
std::string PipeInput::failure()
{
    if (feeder_.joinable())
        feeder_.join();
    return readFailure_ != 0 ? std::strerror(readFailure_) : "";
}

// The sniffed bytes, then the rest, until the source ends or libsndfile
// closes its end (a write then fails with EPIPE, SIGPIPE blocked here).
void PipeInput::feed(int source, bool owned, int into, std::string prefix)
{
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    // The mask holds for this thread alone, so the rest of the process keeps its own handling of
    // SIGPIPE.
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    std::vector<char> buffer(1 << 16);
    bool open = writeAll(into, prefix.data(), prefix.size());
    while (open) {
        const ssize_t n = read(source, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            readFailure_ = errno;
        if (n <= 0)
            break;
        open = writeAll(into, buffer.data(), static_cast<size_t>(n));
    }
    // Closing the write end is what gives the reader its end of file, after a read error as well.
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
    std::string head;
    if (!readUpTo(source, head, sniffBytes)) {
        error = "cannot read " + name + ": " + std::strerror(errno);
        return -1;
    }
    if (readsFromStream(head)) {
        int ends[2];
        if (pipe(ends) != 0) {
            error = "cannot read " + name + ": " + std::strerror(errno);
            return -1;
        }
        streamed_ = true;
        // The feeder gets its own copy of head, since those bytes are already gone from the source
        // and the local string ends with this call.
        feeder_ = std::thread([this, source, owned, into = ends[1], head] { feed(source, owned, into, head); });
        return ends[0];
    }
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string folder = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::string pattern = folder + "/.qvfx-stdin-XXXXXX";
        fd = mkstemp(pattern.data());
        // The name goes at once, and the file lives on until its descriptor is closed.
        if (fd >= 0)
            unlink(pattern.c_str());
    }
    // Callers pass the error text in, so it is made before close can change errno.
    auto keepFailed = [&](const char* why) {
        error = "cannot keep " + name + " in " + folder + ": " + why;
        if (fd >= 0)
            close(fd);
        return -1;
    };
    if (fd < 0)
        return keepFailed(std::strerror(errno));
    std::vector<char> buffer(1 << 16);
    if (!writeAll(fd, head.data(), head.size()))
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
    // Copying left the offset at the end, where the reader would find nothing.
    if (lseek(fd, 0, SEEK_SET) != 0)
        return keepFailed(std::strerror(errno));
    return fd;
}
