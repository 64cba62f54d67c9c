/*
 * Writes a file under a temporary name and renames it over the target once complete. The normal
 * order is open, write through the descriptor, then commit; leaving early lets the destructor
 * discard the temporary file. A process-wide buffer repeats the temporary name for the signal
 * handler, which cannot reach the object, so commit and discard clear both.
 */
#include "atomic_output.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The one temporary file an interrupt must remove (the tool writes one at a time).
char pendingTemporary[4096];

// Uses only unlink and _exit, which may be called from a signal handler. No destructors run, so
// the unlink must happen here. SIGINT, number 2, exits with 130.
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

} // namespace

bool AtomicOutput::open(const std::string& path, std::string& error)
{
    discard();
    watchInterrupts();
    path_ = path;
    // The temporary file shares the target's directory, so the rename stays within one file
    // system. mkstemp replaces the X characters in place, leaving the real name in pattern.
    std::string pattern = path + ".partial-XXXXXX";
    fd_ = mkstemp(pattern.data());
    if (fd_ < 0) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    temporary_ = pattern;
    setPending(temporary_);
    // mkstemp makes the file private; give it the mode a new file would get.
    const mode_t mask = umask(0);
    // The mask can be read only by setting it, so it is restored at once. A mask of 022 gives mode
    // 0644.
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
    return true;
}

int AtomicOutput::takeDescriptor()
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

bool AtomicOutput::commit(std::string& error)
{
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        error = "cannot write " + path_ + ": " + std::strerror(errno);
        discard();
        return false;
    }
    // With the name cleared, the destructor's discard leaves the finished file alone.
    temporary_.clear();
    pendingTemporary[0] = 0;
    return true;
}

void AtomicOutput::discard()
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

bool writeTextFile(const std::string& path, const std::string& text, std::string& error)
{
    AtomicOutput output;
    if (!output.open(path, error))
        return false;
    // Taking the descriptor lets this function check close itself; commit then only renames.
    const int fd = output.takeDescriptor();
    size_t done = 0;
    while (done < text.size()) {
        // write may accept only part of the data, so the loop continues from done.
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = "cannot write " + path + ": " + std::strerror(errno);
            close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    if (close(fd) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return output.commit(error);
}
