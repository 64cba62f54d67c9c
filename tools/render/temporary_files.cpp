#include "tools/render/temporary_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>
#include <random>
#include <set>

namespace {

constexpr const char* prefix = ".qvfx-";
constexpr size_t suffixLength = 6;

// The names a signal removes: fixed slots, which a handler may read. A slot
// is taken by its flag; its name counts once its first byte is set, last.
constexpr int slotCount = 256;
std::atomic<bool> slotTaken[slotCount];
char slotNames[slotCount][PATH_MAX];

int listName(const std::string& path)
{
    if (path.size() >= PATH_MAX)
        return -1;
    for (int slot = 0; slot < slotCount; ++slot) {
        if (slotTaken[slot].exchange(true))
            continue;
        std::memcpy(slotNames[slot] + 1, path.c_str() + 1, path.size());
        std::atomic_signal_fence(std::memory_order_seq_cst);
        slotNames[slot][0] = path[0];
        return slot;
    }
    return -1;
}

// Removes every listed name, then ends the tool by the same signal, as if it
// had had no handler: a shell loop stops at Ctrl-C as it does for cp.
extern "C" void removeListedAndReraise(int signal)
{
    for (char* name : slotNames)
        if (name[0] != 0)
            unlink(name);
    std::signal(signal, SIG_DFL);
    raise(signal);
}

bool isOurPattern(const char* name)
{
    if (std::strncmp(name, prefix, std::strlen(prefix)) != 0)
        return false;
    const char* suffix = name + std::strlen(prefix);
    if (std::strlen(suffix) != suffixLength)
        return false;
    for (const char* c = suffix; *c != 0; ++c)
        if (!((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9')))
            return false;
    return true;
}

// Files of the pattern that are the caller's own, regular, and that no writer
// holds a lock on any more; each folder once a run.
void removeStale(const std::string& folder)
{
    static std::mutex mutex;
    static std::set<std::string> swept;
    std::lock_guard<std::mutex> lock(mutex);
    if (!swept.insert(folder).second)
        return;
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = dir < 0 ? nullptr : fdopendir(dir);
    if (entries == nullptr) {
        if (dir >= 0)
            close(dir);
        return;
    }
    while (const dirent* entry = readdir(entries)) {
        if (!isOurPattern(entry->d_name))
            continue;
        const int fd = openat(dir, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat opened {}, named {};
        // Still the file of that name once locked: no writer had it.
        if (fd >= 0 && fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == geteuid() &&
            flock(fd, LOCK_EX | LOCK_NB) == 0 && fstatat(dir, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            unlinkat(dir, entry->d_name, 0);
        if (fd >= 0)
            close(fd);
    }
    closedir(entries);
}

std::string candidateName(const std::string& folder)
{
    static std::mutex mutex;
    static std::random_device device;
    static std::mt19937 random(device());
    constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::lock_guard<std::mutex> lock(mutex);
    std::string name = folder + "/" + prefix;
    for (size_t i = 0; i < suffixLength; ++i)
        name += letters[random() % (sizeof letters - 1)];
    return name;
}

} // namespace

// A signal ignored when the tool started (nohup, a script's background job)
// stays ignored.
void watchInterrupts()
{
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGVTALRM, SIGXCPU, SIGUSR1, SIGUSR2}) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        struct sigaction handler {};
        handler.sa_handler = removeListedAndReraise;
        sigemptyset(&handler.sa_mask);
        sigaction(signal, &handler, nullptr);
    }
}

int createNamedTemporary(const std::string& folder, std::string& name, int& slot)
{
    removeStale(folder);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = candidateName(folder);
        slot = listName(name);
        const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int why = errno;
            releaseTemporaryName(slot);
            if (why == EEXIST)
                continue;
            errno = why;
            return -1;
        }
        // Locked before anyone could take it for stale, unless someone did in
        // between: then it is gone, and another name is taken.
        struct stat info {};
        if (flock(fd, LOCK_EX) == 0 && fstat(fd, &info) == 0 && info.st_nlink == 0) {
            close(fd);
            releaseTemporaryName(slot);
            continue;
        }
        return fd;
    }
    errno = EEXIST;
    return -1;
}

std::string reserveTemporaryName(const std::string& folder, int& slot)
{
    const std::string name = candidateName(folder);
    slot = listName(name);
    return name;
}

void releaseTemporaryName(int slot)
{
    if (slot < 0)
        return;
    slotNames[slot][0] = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slotTaken[slot].store(false);
}
