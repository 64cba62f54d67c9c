#include "tools/render/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Links followed at most, as the kernel's own limit for a path.
constexpr int maxLinkHops = 40;

// The one temporary file an interrupt must remove (the tool writes one at a time).
char pendingTemporary[4096];

extern "C" void removePendingAndExit(int signal)
{
    if (pendingTemporary[0] != 0)
        unlink(pendingTemporary);
    _exit(128 + signal);
}

void watchInterrupts()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, removePendingAndExit);
}

void setPending(const std::string& path)
{
    if (path.size() < sizeof pendingTemporary)
        std::memcpy(pendingTemporary, path.c_str(), path.size() + 1);
}

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool readLink(const std::string& path, std::string& target)
{
    for (std::vector<char> buffer(256);; buffer.resize(buffer.size() * 2)) {
        const ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0)
            return false;
        if (static_cast<size_t>(n) < buffer.size()) {
            target.assign(buffer.data(), static_cast<size_t>(n));
            return true;
        }
    }
}

// The node a path leads to through any symbolic links, which may not exist
// yet (a dangling link); false when the links do not end.
bool finalPath(std::string path, std::string& result)
{
    for (int hop = 0; hop < maxLinkHops; ++hop) {
        struct stat info {};
        std::string to;
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode) || !readLink(path, to)) {
            result = path;
            return true;
        }
        path = to[0] == '/' ? to : folderOf(path) + "/" + to;
    }
    return false;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

const char* kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "is a folder";
    if (S_ISSOCK(mode))
        return "is a socket";
    if (S_ISBLK(mode))
        return "is a block device";
    return "is not a file";
}

} // namespace

bool resolveOutput(const std::string& given, const std::string& input, OutputTarget& target, std::string& error)
{
    target = OutputTarget{};
    target.given = given;
    struct stat inputInfo {};
    bool haveInput = false;
    if (input == "-")
        haveInput = fstat(STDIN_FILENO, &inputInfo) == 0 && S_ISREG(inputInfo.st_mode);
    else if (!input.empty())
        haveInput = stat(input.c_str(), &inputInfo) == 0;
    auto isInput = [&](const struct stat& output) {
        if (haveInput && sameFile(inputInfo, output))
            error = "the output is the input file; write to another file";
        return haveInput && sameFile(inputInfo, output);
    };

    if (given == "-") {
        target.stream = true;
        struct stat output {};
        return !(fstat(STDOUT_FILENO, &output) == 0 && S_ISREG(output.st_mode) && isInput(output));
    }
    if (!finalPath(given, target.path)) {
        error = given + ": too many levels of symbolic links; name the file itself";
        return false;
    }
    struct stat info {};
    if (lstat(target.path.c_str(), &info) != 0) {
        if (errno != ENOENT) {
            error = given + ": " + std::strerror(errno);
            return false;
        }
        const std::string folder = folderOf(target.path);
        struct stat folderInfo {};
        if (stat(folder.c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode)) {
            error = "the folder " + folder + " does not exist; create it first, or write the output elsewhere";
            return false;
        }
        return true;
    }
    if (isInput(info))
        return false;
    target.exists = true;
    if (S_ISREG(info.st_mode)) {
        target.mode = info.st_mode & 07777;
        return true;
    }
    if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) {
        target.stream = true;
        return true;
    }
    error = given + ": " + kindOf(info.st_mode) + ", which qvfx-render does not write to; give the name of a file";
    return false;
}

bool OutputFile::open(const OutputTarget& target, std::string& error)
{
    discard();
    target_ = target;
    if (target.stream) {
        fd_ = target.path.empty() ? dup(STDOUT_FILENO) : ::open(target.path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) {
            error = "cannot write " + target.given + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }
    watchInterrupts();
    std::string pattern = target.path + ".partial-XXXXXX";
    fd_ = mkstemp(pattern.data());
    if (fd_ < 0) {
        error = "cannot create " + target.given + ": " + std::strerror(errno);
        return false;
    }
    temporary_ = pattern;
    setPending(temporary_);
    // mkstemp makes the file private: give it the mode of the file it
    // replaces, or the one a new file would get.
    mode_t mode = target.mode;
    if (!target.exists) {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd_, mode);
    return true;
}

int OutputFile::takeDescriptor()
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

bool OutputFile::commit(std::string& error)
{
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (target_.stream)
        return true;
    if (std::rename(temporary_.c_str(), target_.path.c_str()) != 0) {
        error = "cannot write " + target_.given + ": " + std::strerror(errno);
        discard();
        return false;
    }
    temporary_.clear();
    pendingTemporary[0] = 0;
    return true;
}

void OutputFile::discard()
{
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
        temporary_.clear();
        pendingTemporary[0] = 0;
    }
}

bool writeTextFile(const OutputTarget& target, const std::string& text, std::string& error)
{
    OutputFile output;
    if (!output.open(target, error))
        return false;
    const int fd = output.takeDescriptor();
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = "cannot write " + target.given + ": " + std::strerror(errno);
            close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    if (close(fd) != 0) {
        error = "cannot write " + target.given + ": " + std::strerror(errno);
        return false;
    }
    return output.commit(error);
}
