#include "tools/render/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/render/checked_sink.h"
#include "tools/render/output_format.h"
#include "tools/render/shown_name.h"

namespace {

constexpr int maxChannels = 256;

// The input's trouble in one line, checked before libsndfile gets it.
bool checkInputFile(const std::string& path, std::string& error)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        error = shownName(path) + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        error = shownName(path) + ": is a directory, not an audio file";
        return false;
    }
    if (access(path.c_str(), R_OK) != 0) {
        error = shownName(path) + ": cannot read: " + std::strerror(errno);
        return false;
    }
    return true;
}

// The bytes a frame of the input takes as stored, or 0 where its samples
// have no fixed size (compressed types).
uint32_t bytesPerFrame(const SF_INFO& info)
{
    return static_cast<uint32_t>(storedBytesPerSample(info.format & SF_FORMAT_SUBMASK) * info.channels);
}

// The first bytes of a file the tool reads by name or from standard input,
// from where libsndfile starts to read it.
std::vector<unsigned char> headOf(int fd)
{
    std::vector<unsigned char> head(statedLengthHeadBytes);
    const off_t at = lseek(fd, 0, SEEK_CUR);
    const ssize_t got = at < 0 ? -1 : pread(fd, head.data(), head.size(), at);
    head.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return head;
}

} // namespace

InputFile::~InputFile()
{
    if (file_ != nullptr)
        sf_close(file_);
}

bool InputFile::open(const std::string& path, std::string& error)
{
    const bool fromStandardInput = path == "-";
    name_ = fromStandardInput ? "standard input" : shownName(path);
    if (!fromStandardInput && !checkInputFile(path, error))
        return false;
    // Standard input and a named pipe (a FLAC through mkfifo, say), unless
    // standard input is a file.
    struct stat node {};
    const bool fromPipe = fromStandardInput ? lseek(STDIN_FILENO, 0, SEEK_CUR) < 0
                                            : stat(path.c_str(), &node) == 0 && S_ISFIFO(node.st_mode);
    if (fromStandardInput && !fromPipe) {
        head_ = headOf(STDIN_FILENO);
        file_ = sf_open_fd(dup(STDIN_FILENO), SFM_READ, &info_, SF_TRUE);
    } else if (fromPipe) {
        const int source = fromStandardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (source < 0) {
            error = "cannot read " + name_ + ": " + std::strerror(errno);
            return false;
        }
        const int fd = pipe_.open(source, !fromStandardInput, name_, error);
        if (fd < 0)
            return false;
        head_ = pipe_.head();
        file_ = sf_open_fd(fd, SFM_READ, &info_, SF_TRUE);
    } else {
        if (const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
            head_ = headOf(fd);
            close(fd);
        }
        file_ = sf_open(path.c_str(), SFM_READ, &info_);
    }
    if (file_ == nullptr) {
        const std::string reason = libraryReason(nullptr);
        error = name_ + ": not an audio file qvfx-render can read" + (reason.empty() ? "" : " (" + reason + ")");
        return false;
    }
    if (info_.channels < 1 || info_.channels > maxChannels || info_.samplerate < 1) {
        error = name_ + ": unsupported channel count or sample rate";
        return false;
    }
    stated_ = statedLength(head_.data(), head_.size(), bytesPerFrame(info_));
    return true;
}

// A read that fails (a failing disk, a lost network mount) is an error, not
// the end of the file: libsndfile tells the two apart.
ReadFrames InputFile::reader()
{
    return [this](float* data, int64_t frames) -> int64_t {
        const sf_count_t n = sf_readf_float(file_, data, frames);
        if (n < frames && sf_error(file_) != SF_ERR_NO_ERROR) {
            readFailure_ = libraryReason(file_);
            if (readFailure_.empty())
                readFailure_ = "a read failed";
            return -1;
        }
        // A pipe read straight through ends early when its source fails.
        if (n < frames && pipe_.streamed() && !(readFailure_ = pipe_.failure()).empty())
            return -1;
        framesRead_ += n;
        if (n < frames && endsAtWavCap()) {
            readFailure_ = "a WAV stream of unknown length past 4 GiB, which libsndfile reads no further than the "
                           "4 GiB a WAV header can state; send it as W64 or RF64 (sox -t w64 -), or as a file";
            return -1;
        }
        return n;
    };
}

// A WAV stream that states no length is read up to what a 32-bit size
// holds: if it got there, more was probably cut off.
bool InputFile::endsAtWavCap() const
{
    const int64_t frameBytes = bytesPerFrame(info_);
    return pipe_.streamed() && (info_.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV && frameBytes > 0 &&
           framesRead_ * frameBytes > int64_t{0xFFFFFFFF} - frameBytes - static_cast<int64_t>(statedLengthHeadBytes) &&
           !stated_.stated;
}

int64_t InputFile::framesAtMost() const
{
    if (!pipe_.streamed())
        return info_.frames;
    return stated_.stated ? static_cast<int64_t>(stated_.frames) : 0;
}

std::string InputFile::whyFailed(const std::string& renderError) const
{
    return readFailure_.empty() ? renderError : "cannot read " + name_ + ": " + readFailure_;
}

// What the header promised, from a file or a pipe alike.
std::string InputFile::shortfall(int64_t framesRead) const
{
    if (!stated_.stated || static_cast<uint64_t>(framesRead) >= stated_.frames)
        return "";
    return name_ + " is shorter than its header says (a truncated file?): " + std::to_string(framesRead) + " of " +
           std::to_string(stated_.frames) + " frames found and filtered";
}
