// A failing disk for the tests, preloaded into qvfx-render: reads of a file
// whose name ends in QV_FAIL_READ_NAME fail with EIO once QV_FAIL_READ_AFTER
// bytes of it have been read; with QV_FAIL_FOLDER_FSYNC set, flushing a
// folder fails with EIO; with QV_NO_TMPFILE set, the system has no anonymous
// files (O_TMPFILE fails with EOPNOTSUPP, as on exFAT); with
// QV_DISK_FULL_AFTER set, the disk is full once that many bytes went to
// regular files (writes fail with ENOSPC). Every other call goes through.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <atomic>

namespace {

using ReadFunction = ssize_t (*)(int, void*, size_t);

bool isFailingFile(int fd)
{
    const char* name = std::getenv("QV_FAIL_READ_NAME");
    char link[64], path[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = name != nullptr ? readlink(link, path, sizeof path - 1) : -1;
    if (n <= 0)
        return false;
    path[n] = '\0';
    const size_t length = std::strlen(name);
    return static_cast<size_t>(n) >= length && std::strcmp(path + n - length, name) == 0;
}

long long readSoFar = 0;

} // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count)
{
    static const auto next = reinterpret_cast<ReadFunction>(dlsym(RTLD_NEXT, "read"));
    if (fd > 2 && isFailingFile(fd)) {
        const char* after = std::getenv("QV_FAIL_READ_AFTER");
        if (readSoFar >= (after != nullptr ? std::atoll(after) : 0)) {
            errno = EIO;
            return -1;
        }
        const ssize_t n = next(fd, buffer, count);
        readSoFar += n > 0 ? n : 0;
        return n;
    }
    return next(fd, buffer, count);
}

extern "C" int fsync(int fd)
{
    static const auto next = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    struct stat info {};
    if (std::getenv("QV_FAIL_FOLDER_FSYNC") != nullptr && fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        errno = EIO;
        return -1;
    }
    return next(fd);
}

namespace {

int openChecked(const char* symbol, const char* path, int flags, va_list arguments)
{
    const auto next = reinterpret_cast<int (*)(const char*, int, ...)>(dlsym(RTLD_NEXT, symbol));
    if ((flags & O_TMPFILE) == O_TMPFILE && std::getenv("QV_NO_TMPFILE") != nullptr) {
        errno = EOPNOTSUPP;
        return -1;
    }
    const bool hasMode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    return hasMode ? next(path, flags, va_arg(arguments, mode_t)) : next(path, flags);
}

} // namespace

extern "C" int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int fd = openChecked("open", path, flags, arguments);
    va_end(arguments);
    return fd;
}

extern "C" int open64(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int fd = openChecked("open64", path, flags, arguments);
    va_end(arguments);
    return fd;
}

extern "C" ssize_t write(int fd, const void* buffer, size_t count)
{
    static const auto next = reinterpret_cast<ssize_t (*)(int, const void*, size_t)>(dlsym(RTLD_NEXT, "write"));
    static std::atomic<long long> written{0};
    const char* full = std::getenv("QV_DISK_FULL_AFTER");
    struct stat info {};
    if (full == nullptr || fd <= 2 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return next(fd, buffer, count);
    const long long room = std::atoll(full) - written;
    if (room <= 0) {
        errno = ENOSPC;
        return -1;
    }
    const ssize_t n = next(fd, buffer, std::min(count, static_cast<size_t>(room)));
    written += n > 0 ? n : 0;
    return n;
}
