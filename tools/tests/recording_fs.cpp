// A file system in user space for the power-cut test: it passes every call
// through to a backing folder and records, in order, each call that changes
// what a crash could leave: a file's creation, its writes (with their bytes),
// truncations and flushes, and the names made, moved and removed, and each
// folder's flush. The test replays the record to every point in it and looks
// at what a disk that kept only what was flushed would hold.
//
//   qv_recording_fs BACKING LOG MOUNTPOINT [fuse options]
//
// LOG gets one line a call ("write INODE OFFSET LENGTH", its bytes following
// in LOG.data; "fsync INODE"; "rename FROM TO INODE"; ...), paths relative to
// the mount.
#define FUSE_USE_VERSION 31
#include <fuse3/fuse.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::string backing;
FILE* logFile = nullptr;
FILE* dataFile = nullptr;
std::mutex logMutex;

std::string real(const char* path) { return backing + path; }

unsigned long long inodeOf(int fd)
{
    struct stat info {};
    return fstat(fd, &info) == 0 ? static_cast<unsigned long long>(info.st_ino) : 0;
}

unsigned long long inodeAt(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? static_cast<unsigned long long>(info.st_ino) : 0;
}

void record(const std::string& line, const void* data = nullptr, size_t size = 0)
{
    std::lock_guard<std::mutex> lock(logMutex);
    std::fprintf(logFile, "%s\n", line.c_str());
    if (data != nullptr)
        std::fwrite(data, 1, size, dataFile);
    std::fflush(logFile);
    std::fflush(dataFile);
}

int result(int value) { return value < 0 ? -errno : value; }

int onGetattr(const char* path, struct stat* info, fuse_file_info* file)
{
    return file != nullptr ? result(fstat(static_cast<int>(file->fh), info)) : result(lstat(real(path).c_str(), info));
}

int onReaddir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags)
{
    DIR* dir = opendir(real(path).c_str());
    if (dir == nullptr)
        return -errno;
    while (const dirent* entry = ::readdir(dir))
        fill(buffer, entry->d_name, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    closedir(dir);
    return 0;
}

int onCreate(const char* path, mode_t mode, fuse_file_info* file)
{
    const int fd = ::open(real(path).c_str(), file->flags, mode);
    if (fd < 0)
        return -errno;
    file->fh = static_cast<uint64_t>(fd);
    record("create " + std::to_string(inodeOf(fd)) + " " + path);
    return 0;
}

int onOpen(const char* path, fuse_file_info* file)
{
    const int fd = ::open(real(path).c_str(), file->flags);
    if (fd < 0)
        return -errno;
    file->fh = static_cast<uint64_t>(fd);
    if ((file->flags & O_TRUNC) != 0)
        record("truncate " + std::to_string(inodeOf(fd)) + " 0");
    return 0;
}

int onRead(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* file)
{
    return result(static_cast<int>(pread(static_cast<int>(file->fh), buffer, size, offset)));
}

int onWrite(const char*, const char* buffer, size_t size, off_t offset, fuse_file_info* file)
{
    const int fd = static_cast<int>(file->fh);
    const ssize_t n = pwrite(fd, buffer, size, offset);
    if (n < 0)
        return -errno;
    record("write " + std::to_string(inodeOf(fd)) + " " + std::to_string(offset) + " " + std::to_string(n), buffer,
           static_cast<size_t>(n));
    return static_cast<int>(n);
}

int onTruncate(const char* path, off_t size, fuse_file_info* file)
{
    const int done = file != nullptr ? ftruncate(static_cast<int>(file->fh), size) : ::truncate(real(path).c_str(), size);
    if (done != 0)
        return -errno;
    const unsigned long long inode = file != nullptr ? inodeOf(static_cast<int>(file->fh)) : inodeAt(real(path));
    record("truncate " + std::to_string(inode) + " " + std::to_string(size));
    return 0;
}

int onFsync(const char*, int, fuse_file_info* file)
{
    const int fd = static_cast<int>(file->fh);
    if (::fsync(fd) != 0)
        return -errno;
    record("fsync " + std::to_string(inodeOf(fd)));
    return 0;
}

int onRelease(const char*, fuse_file_info* file) { return result(close(static_cast<int>(file->fh))); }

int onOpendir(const char*, fuse_file_info*) { return 0; }

int onFsyncdir(const char* path, int, fuse_file_info*)
{
    record(std::string("fsyncdir ") + path);
    return 0;
}

int onRename(const char* from, const char* to, unsigned int flags)
{
    if (flags != 0)
        return -EINVAL;
    const unsigned long long inode = inodeAt(real(from));
    if (::rename(real(from).c_str(), real(to).c_str()) != 0)
        return -errno;
    record("rename " + std::to_string(inode) + " " + from + " " + to);
    return 0;
}

int onUnlink(const char* path)
{
    if (::unlink(real(path).c_str()) != 0)
        return -errno;
    record(std::string("unlink ") + path);
    return 0;
}

int onLink(const char* from, const char* to)
{
    if (::link(real(from).c_str(), real(to).c_str()) != 0)
        return -errno;
    record("link " + std::to_string(inodeAt(real(to))) + " " + to);
    return 0;
}

int onChmod(const char* path, mode_t mode, fuse_file_info* file)
{
    return result(file != nullptr ? fchmod(static_cast<int>(file->fh), mode) : ::chmod(real(path).c_str(), mode));
}

int onChown(const char* path, uid_t uid, gid_t gid, fuse_file_info* file)
{
    return result(file != nullptr ? fchown(static_cast<int>(file->fh), uid, gid)
                                  : lchown(real(path).c_str(), uid, gid));
}

int onUtimens(const char* path, const timespec times[2], fuse_file_info*)
{
    return result(utimensat(AT_FDCWD, real(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}

int onStatfs(const char*, struct statvfs* info) { return result(statvfs(backing.c_str(), info)); }

int onAccess(const char* path, int mask) { return result(::access(real(path).c_str(), mask)); }

// Writes of at most 32 KiB, so that a render of a few megabytes is a few
// hundred calls to cut between.
void* onInit(fuse_conn_info* connection, fuse_config*)
{
    connection->max_write = 32768;
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s BACKING LOG MOUNTPOINT [fuse options]\n", argv[0]);
        return 2;
    }
    backing = argv[1];
    logFile = std::fopen(argv[2], "w");
    dataFile = std::fopen((std::string(argv[2]) + ".data").c_str(), "wb");
    if (logFile == nullptr || dataFile == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    fuse_operations operations{};
    operations.getattr = onGetattr;
    operations.readdir = onReaddir;
    operations.create = onCreate;
    operations.open = onOpen;
    operations.read = onRead;
    operations.write = onWrite;
    operations.truncate = onTruncate;
    operations.fsync = onFsync;
    operations.release = onRelease;
    operations.opendir = onOpendir;
    operations.fsyncdir = onFsyncdir;
    operations.rename = onRename;
    operations.unlink = onUnlink;
    operations.link = onLink;
    operations.chmod = onChmod;
    operations.chown = onChown;
    operations.utimens = onUtimens;
    operations.statfs = onStatfs;
    operations.access = onAccess;
    operations.init = onInit;
    // In the foreground, one thread: the record's order is the calls' order.
    std::vector<char*> arguments = {argv[0], argv[3], const_cast<char*>("-f"), const_cast<char*>("-s")};
    for (int i = 4; i < argc; ++i)
        arguments.push_back(argv[i]);
    return fuse_main(static_cast<int>(arguments.size()), arguments.data(), &operations, nullptr);
}
