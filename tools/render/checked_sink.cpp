/*
 * Puts the tool's own write calls between libsndfile and the output, by one of two paths. For a
 * file, libsndfile calls back into write, seek, read, tell and fileLength, and the bytes pass
 * through the page fixer if Ogg, then the held buffer, then writeOut. For a stream, libsndfile
 * writes into a pipe and copyToStream carries the bytes on from the copier thread. The first errno
 * is kept on either path and reported by finish, which must follow sf_close.
 */
#include "tools/render/checked_sink.h"
#include "tools/render/peak_stamp.h"
#include "tools/render/write_all.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

// The match is on the start of the text only, so a number libsndfile appends after the phrase
// makes no difference.
std::string libraryReason(SNDFILE* file)
{
    const std::string text = sf_strerror(file);
    for (const char* empty : {"No Error.", "Not a valid error number", "Unspecified internal error."})
        if (text.rfind(empty, 0) == 0)
            return "";
    return text;
}

// Destroying a joinable std::thread ends the program, so a sink dropped without finish joins here.
// The join returns only once libsndfile's end of the pipe is closed, so the SNDFILE must be closed
// first.
CheckedSink::~CheckedSink()
{
    if (copier_.joinable())
        copier_.join();
}

sf_count_t CheckedSink::fileLength(void* self)
{
    auto* io = static_cast<FileIo*>(self);
    struct stat info {};
    return io->drain() && fstat(io->fd, &info) == 0 ? info.st_size - io->base : -1;
}

// Any part of a page still held goes out first (libsndfile seeks nowhere in
// an Ogg file but its start).
sf_count_t CheckedSink::seek(sf_count_t offset, int whence, void* self)
{
    auto* io = static_cast<FileIo*>(self);
    if (io->failure == 0 && !io->pages.finish([io](const char* d, size_t n) { return io->put(d, n); }))
        return -1;
    if (!io->drain())
        return -1;
    // Only SEEK_SET needs base added: the other two offsets are relative already. With base 100, a
    // seek to 0 goes to byte 100 of fd and returns 0.
    const off_t at = lseek(io->fd, whence == SEEK_SET ? io->base + offset : offset, whence);
    return at < 0 ? at : at - io->base;
}

sf_count_t CheckedSink::read(void* data, sf_count_t count, void* self)
{
    auto* io = static_cast<FileIo*>(self);
    const ssize_t n = io->drain() ? ::read(io->fd, data, static_cast<size_t>(count)) : -1;
    return n < 0 ? 0 : n;
}

// Bytes are held until a megabyte is there, or until libsndfile looks at
// the file (a seek, a read, its length) or closes it.
bool CheckedSink::FileIo::put(const char* data, size_t count)
{
    // Emptying the buffer before a large block is written directly keeps the bytes in order. With
    // 1,048,000 held, 4,096 more would pass 1,048,576, so the old bytes go out and the new ones
    // are held.
    if (held.size() + count > holdUpTo && !drain())
        return false;
    if (count >= holdUpTo)
        return writeOut(data, count);
    held.insert(held.end(), data, data + count);
    return true;
}

bool CheckedSink::FileIo::drain()
{
    if (failure != 0)
        return false;
    const bool written = held.empty() || writeOut(held.data(), held.size());
    held.clear();
    return written;
}

// A failed write is remembered, and reported as nothing written.
bool CheckedSink::FileIo::writeOut(const char* data, size_t count)
{
    if (!writeAll(fd, data, count)) {
        failure = errno;
        return false;
    }
    const off_t at = lseek(fd, 0, SEEK_CUR);
    if (at >= 0)
        writeBack.wrote(at);
    return true;
}

sf_count_t CheckedSink::write(const void* data, sf_count_t count, void* self)
{
    auto* io = static_cast<FileIo*>(self);
    if (io->failure != 0)
        return 0;
    const auto* bytes = static_cast<const char*>(data);
    std::vector<char> header;
    // Position base with nothing held means the file's first bytes, on the first write and again
    // when libsndfile seeks back to rewrite the header. The stamp is cleared in a copy because
    // data is const.
    if (io->rf64 && count <= maxHeader && io->held.empty() && lseek(io->fd, 0, SEEK_CUR) == io->base) {
        header.assign(bytes, bytes + count);
        clearPeakTimeStamp(header.data(), header.size());
        bytes = header.data();
    }
    const bool written = io->ogg ? io->pages.write(bytes, static_cast<size_t>(count),
                                                   [io](const char* d, size_t n) { return io->put(d, n); })
                                 : io->put(bytes, static_cast<size_t>(count));
    return written ? count : 0;
}

// Counting the part of a page still held, as written.
sf_count_t CheckedSink::tell(void* self)
{
    const auto* io = static_cast<FileIo*>(self);
    const off_t at = lseek(io->fd, 0, SEEK_CUR);
    return at < 0 ? at : at - io->base + static_cast<sf_count_t>(io->held.size() + io->pages.pending());
}

// Until libsndfile closes its end; after a failed write the rest is read
// and dropped, so that libsndfile never blocks on a full pipe. An AU stream's
// 24-byte header gets the 4-byte annotation field that sox and others expect
// of every AU header (its data then starts at 28).
void CheckedSink::copyToStream(int from, bool au, bool ogg)
{
    char buffer[65536];
    char header[auHeaderSize];
    size_t headerBytes = au ? 0 : auHeaderSize;
    OggSerialFixer pages;
    auto sendOn = [this](const char* data, size_t count) {
        if (streamFailure_ == 0 && !writeAll(file_.fd, data, count))
            streamFailure_ = errno;
        return true; // the rest is read and dropped
    };
    auto send = [&](const char* data, size_t count) {
        if (ogg)
            pages.write(data, count, sendOn);
        else
            sendOn(data, count);
    };
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        size_t used = 0;
        if (headerBytes < auHeaderSize) {
            // A pipe read may end inside the header: after a first read of 10 bytes, the next
            // gives up to 14 to the header and the rest to the data.
            used = std::min(auHeaderSize - headerBytes, static_cast<size_t>(n));
            std::memcpy(header + headerBytes, buffer, used);
            headerBytes += used;
            if (headerBytes == auHeaderSize) {
                // Only a big-endian header with its data at 24 is extended; any other goes on
                // unchanged.
                const bool plain = std::memcmp(header, ".snd\0\0\0\x18", 8) == 0;
                if (plain)
                    header[7] = static_cast<char>(auHeaderSize + 4);
                send(header, auHeaderSize);
                if (plain)
                    send("\0\0\0\0", 4);
            }
        }
        send(buffer + used, static_cast<size_t>(n) - used);
    }
    if (headerBytes < auHeaderSize)
        send(header, headerBytes);
    pages.finish(sendOn);
    close(from);
}

SNDFILE* CheckedSink::open(int fd, bool stream, SF_INFO* info, std::string& error)
{
    file_.fd = fd;
    SNDFILE* out = nullptr;
    if (stream) {
        int ends[2];
        if (pipe(ends) != 0) {
            error = std::strerror(errno);
            return nullptr;
        }
        out = sf_open_fd(ends[1], SFM_WRITE, info, SF_TRUE);
        if (out == nullptr) {
            error = libraryReason(nullptr);
            close(ends[0]);
            return nullptr;
        }
        const int container = info->format & SF_FORMAT_TYPEMASK;
        copier_ = std::thread([this, from = ends[0], container] {
            copyToStream(from, container == SF_FORMAT_AU, container == SF_FORMAT_OGG);
        });
        return out;
    }
    file_.base = lseek(fd, 0, SEEK_CUR);
    file_.ogg = (info->format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG;
    file_.rf64 = (info->format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64;
    file_.held.reserve(holdUpTo);
    file_.writeBack.start(fd);
    static SF_VIRTUAL_IO io = {fileLength, seek, read, write, tell};
    // libsndfile keeps the address of file_, so the sink must stay alive until sf_close.
    out = sf_open_virtual(&io, SFM_WRITE, info, &file_);
    if (out == nullptr)
        error = libraryReason(nullptr);
    return out;
}

// Bytes still held have not been tried, so a failure may show up to a megabyte late.
std::string CheckedSink::failureSoFar() const { return file_.failure != 0 ? std::strerror(file_.failure) : ""; }

bool CheckedSink::finish(std::string& error)
{
    // Joining first makes streamFailure_ readable here without a lock, as the copier thread is its
    // only writer.
    if (copier_.joinable())
        copier_.join();
    // The last page goes through put and may land in the held buffer, so this must come before
    // drain.
    if (file_.failure == 0)
        file_.pages.finish([this](const char* d, size_t n) { return file_.put(d, n); });
    file_.drain();
    file_.writeBack.stop();
    const int failure = file_.failure != 0 ? file_.failure : streamFailure_;
    if (failure != 0)
        error = std::strerror(failure);
    return failure == 0;
}
