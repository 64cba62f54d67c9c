#include "tools/render/output_file.h"
#include "tools/render/shown_name.h"
#include "tools/render/temporary_files.h"
#include "tools/render/write_all.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Links followed at most, as the kernel's own limit for a path.
constexpr int maxLinkHops = 40;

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

// The open descriptor a name stands for ("-", /dev/stdout, /dev/stderr,
// /dev/fd/N, /proc/self/fd/N, /proc/<this process>/fd/N), or -1. Such a
// name's link text is no path: it may read "x.wav (deleted)".
int descriptorNamed(const std::string& name)
{
    if (name == "-" || name == "/dev/stdout")
        return STDOUT_FILENO;
    if (name == "/dev/stderr")
        return STDERR_FILENO;
    const std::string own = "/proc/" + std::to_string(getpid()) + "/fd/";
    for (const std::string& folder : {std::string("/dev/fd/"), std::string("/proc/self/fd/"), own}) {
        if (name.rfind(folder, 0) != 0 || name.size() == folder.size() || name.size() > folder.size() + 9)
            continue;
        const std::string digits = name.substr(folder.size());
        if (digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const int fd = std::atoi(digits.c_str());
        return fcntl(fd, F_GETFD) >= 0 ? fd : -1;
    }
    return -1;
}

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
    target.shown = shownName(given);
    const std::string& shown = target.shown;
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

    if (const int descriptor = descriptorNamed(given); descriptor >= 0) {
        struct stat output {};
        if (fstat(descriptor, &output) != 0) {
            error = "cannot write " + shown + ": " + std::strerror(errno);
            return false;
        }
        const bool file = S_ISREG(output.st_mode);
        target.descriptor = descriptor;
        target.stream = !file;
        target.inPlace = file;
        if (file && (fcntl(descriptor, F_GETFL) & O_APPEND) != 0) {
            error = (given == "-" ? std::string("standard output") : shown) +
                    " is a file opened for appending (>>), where the audio's header could not be written; write "
                    "the output with > or name the file";
            return false;
        }
        return !(file && isInput(output));
    }
    // A pipe or a device through a path of its own: what the path opens is
    // the stream, whatever its links read.
    struct stat opened {};
    if (stat(given.c_str(), &opened) == 0 && (S_ISFIFO(opened.st_mode) || S_ISCHR(opened.st_mode))) {
        target.stream = true;
        target.exists = true;
        target.path = given;
        return true;
    }
    if (!finalPath(given, target.path)) {
        error = shown + ": too many levels of symbolic links; name the file itself";
        return false;
    }
    struct stat info {};
    if (lstat(target.path.c_str(), &info) != 0) {
        if (errno != ENOENT) {
            error = shown + ": " + std::strerror(errno);
            return false;
        }
        const std::string folder = folderOf(target.path);
        struct stat folderInfo {};
        if (stat(folder.c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode)) {
            error = "the folder " + shownName(folder) + " does not exist; create it first, or write the output elsewhere";
            return false;
        }
        return true;
    }
    if (isInput(info))
        return false;
    target.exists = true;
    if (S_ISREG(info.st_mode)) {
        // Replacing it needs only the folder's permission; as sox does, a file
        // the user may not write is left alone, and one that nobody may write
        // (0444) also by root.
        const int why = access(target.path.c_str(), W_OK) != 0 ? errno : (info.st_mode & 0222) == 0 ? EACCES : 0;
        if (why != 0) {
            error = shown + " is write-protected" + (why == EACCES ? "" : std::string(" (") + std::strerror(why) + ")") +
                    "; make it writable (chmod u+w) or write the output elsewhere";
            return false;
        }
        // A new file in its place would leave the other links on the old content.
        if (info.st_nlink > 1) {
            error = shown + " has other hard links, which would keep the old content; write the output to "
                            "another name (or remove the other links)";
            return false;
        }
        target.mode = info.st_mode & 07777;
        target.owner = info.st_uid;
        target.group = info.st_gid;
        return true;
    }
    if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) {
        target.stream = true;
        return true;
    }
    error = shown + ": " + kindOf(info.st_mode) + ", which qvfx-render does not write to; give the name of a file";
    return false;
}

namespace {

// The old file's extended attributes onto the new one, as far as the user
// may set them (a user may not set another's "trusted." ones, say).
void copyAttributes(const std::string& from, int to)
{
    const ssize_t size = listxattr(from.c_str(), nullptr, 0);
    if (size <= 0)
        return;
    std::vector<char> names(static_cast<size_t>(size));
    const ssize_t got = listxattr(from.c_str(), names.data(), names.size());
    for (ssize_t at = 0; at < got; at += static_cast<ssize_t>(std::strlen(&names[static_cast<size_t>(at)])) + 1) {
        const char* name = &names[static_cast<size_t>(at)];
        const ssize_t length = getxattr(from.c_str(), name, nullptr, 0);
        std::vector<char> value(static_cast<size_t>(length > 0 ? length : 0));
        if (length >= 0 && getxattr(from.c_str(), name, value.data(), value.size()) == length)
            fsetxattr(to, name, value.data(), value.size(), 0);
    }
}

} // namespace

namespace {

// The node a resolved output leads to: standard output's, or its file's, if
// there is one.
bool outputNode(const OutputTarget& target, struct stat& info)
{
    if (target.descriptor >= 0)
        return fstat(target.descriptor, &info) == 0;
    return stat(target.path.c_str(), &info) == 0;
}

// A path yet to be made, with its folder's links resolved, for comparison.
std::string canonicalTarget(const std::string& path)
{
    char* folder = realpath(folderOf(path).c_str(), nullptr);
    const std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    const std::string canonical = folder != nullptr ? std::string(folder) + "/" + name : path;
    std::free(folder);
    return canonical;
}

} // namespace

bool sameDestination(const OutputTarget& a, const OutputTarget& b)
{
    if (a.descriptor >= 0 && a.descriptor == b.descriptor)
        return true;
    struct stat infoA {}, infoB {};
    const bool existsA = outputNode(a, infoA), existsB = outputNode(b, infoB);
    if (existsA && existsB)
        return sameFile(infoA, infoB);
    return !existsA && !existsB && canonicalTarget(a.path) == canonicalTarget(b.path);
}

namespace {

std::string nodeKey(const struct stat& info)
{
    return "node " + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

} // namespace

std::string destinationKey(const OutputTarget& target)
{
    struct stat info {};
    return outputNode(target, info) ? nodeKey(info) : "path " + canonicalTarget(target.path);
}

std::string fileKey(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? nodeKey(info) : "";
}

bool readsOutput(const std::string& path, const OutputTarget& output)
{
    struct stat read {}, written {};
    return stat(path.c_str(), &read) == 0 && outputNode(output, written) && sameFile(read, written);
}

bool OutputFile::open(const OutputTarget& target, std::string& error)
{
    discard();
    target_ = target;
    if (target.stream || target.inPlace) {
        fd_ = target.descriptor >= 0 ? fcntl(target.descriptor, F_DUPFD_CLOEXEC, 3)
                                     : ::open(target.path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) {
            error = "cannot write " + target.shown + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }
    // The mode of the file it replaces, or the one a new file would get.
    mode_t mode = target.mode;
    if (!target.exists) {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    const std::string folder = folderOf(target.path);
    // Anonymous until complete where the system offers it (Linux): not even
    // SIGKILL or a power cut leaves anything behind. Elsewhere a named file.
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
        flock(fd_, LOCK_EX); // held once it has a name, so that no other run takes it for stale
    } else {
        fd_ = createNamedTemporary(folder, temporary_, slot_);
        if (fd_ < 0) {
            error = "cannot create " + target.shown + ": " + std::strerror(errno);
            return false;
        }
    }
    if (target.exists) {
        // The owner and group as far as the user may set them (root: any;
        // others: a group of their own), then the mode, which chown clears
        // of its set-id bits.
        if (fchown(fd_, target.owner, target.group) != 0 && fchown(fd_, static_cast<uid_t>(-1), target.group) != 0) {
            // Neither is the user's to give: the new file is the user's own.
        }
        copyAttributes(target.path, fd_);
    }
    fchmod(fd_, mode);
    return true;
}

std::string OutputFile::folder() const { return folderOf(target_.path); }

bool OutputFile::commit(std::string& error) { return place(error) && flushFolder(error); }

bool OutputFile::place(std::string& error) { return flushData(error) && putInPlace(error); }

// On the disk before it takes the old file's place, so that a crash leaves
// the old file or the new one, never a part.
bool OutputFile::flushData(std::string& error)
{
    if (fd_ < 0 || target_.stream || target_.inPlace || fsync(fd_) == 0)
        return true;
    error = "cannot write " + target_.shown + ": " + std::strerror(errno);
    discard();
    return false;
}

bool OutputFile::putInPlace(std::string& error)
{
    const int fd = fd_;
    fd_ = -1;
    auto failed = [&]() {
        error = "cannot write " + target_.shown + ": " + std::strerror(errno);
        if (fd >= 0)
            close(fd);
        discard();
        return false;
    };
    if (target_.stream || target_.inPlace) {
        if (close(fd) == 0)
            return true;
        error = "cannot write " + target_.shown + ": " + std::strerror(errno);
        return false;
    }
    if (temporary_.empty()) {
        char self[64];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
        for (int attempt = 0; temporary_.empty() && attempt < 100; ++attempt) {
            const std::string name = reserveTemporaryName(folderOf(target_.path), slot_);
            if (linkat(AT_FDCWD, self, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                temporary_ = name;
            } else {
                const int why = errno;
                releaseTemporaryName(slot_);
                slot_ = -1;
                errno = why;
                if (why != EEXIST)
                    return failed();
            }
        }
    }
    if (close(fd) != 0 || std::rename(temporary_.c_str(), target_.path.c_str()) != 0) {
        error = "cannot write " + target_.shown + ": " + std::strerror(errno);
        discard();
        return false;
    }
    temporary_.clear();
    releaseTemporaryName(slot_);
    slot_ = -1;
    return true;
}

// The folder's new entry on the disk too: until then a power cut may still
// lose it.
bool OutputFile::flushFolder(std::string& error) const
{
    if (target_.stream || target_.inPlace)
        return true;
    const int folder = ::open(folderOf(target_.path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || fsync(folder) != 0) {
        error = target_.shown + " is in place, but its folder could not be flushed to the disk (" +
                std::strerror(errno) + "): a power cut could still lose the new file";
        if (folder >= 0)
            close(folder);
        return false;
    }
    close(folder);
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
    }
    releaseTemporaryName(slot_);
    slot_ = -1;
}

bool writeTextFile(const OutputTarget& target, const std::string& text, std::string& error)
{
    OutputFile output;
    if (!output.open(target, error))
        return false;
    if (!writeAll(output.descriptor(), text.data(), text.size())) {
        error = "cannot write " + target.shown + ": " + std::strerror(errno);
        return false;
    }
    return output.commit(error);
}
