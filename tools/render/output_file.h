// Where qvfx-render's outputs go, and how they are written without harming
// what is there:
// - a regular file, or a path where nothing is yet: written to a temporary
//   file in the same folder, which replaces it only when complete;
// - a symbolic link: the same for the file it points to, in that file's
//   folder (a dangling link's target is created); the link stays a link;
// - standard output ("-"), a pipe or a character device, through any path
//   (/dev/stdout, /dev/fd/N, a process substitution): written straight
//   through, as a stream; the node itself is never replaced or removed;
// - an open descriptor that is a regular file ("- > out.wav", /dev/stdout,
//   /dev/fd/N, /proc/self/fd/N): written in place from where it stands, as a
//   file, so that every type works there; the file the descriptor holds is
//   written, whatever its name (deleted, or another link); one opened for
//   appending (">> out.wav") is refused, since a file's header is written
//   again at its start;
// - anything else (a folder, a socket, a block device), a folder that does
//   not exist, a write-protected file, a file with other hard links, or the
//   input file itself: refused before anything is written.
// The new file keeps the old one's mode, owner and group (as far as the user
// may set them) and extended attributes; it is flushed to the disk before it
// takes the old one's place, and the folder after. What a signal, SIGKILL or
// a power cut may leave of it: tools/render/temporary_files.h.
#pragma once

#include <sys/types.h>

#include <string>

struct OutputTarget {
    std::string given;   // as the user named it
    std::string shown;   // the same, as messages show it (tools/render/shown_name.h)
    std::string path;    // the file written: a link's final target; empty for a descriptor
    int descriptor = -1; // an open descriptor written to: standard output's, or /dev/fd/N's
    bool stream = false; // written straight through: standard output, a pipe, a device
    bool inPlace = false; // a descriptor that is a regular file, written where it stands
    bool exists = false;
    mode_t mode = 0; // an existing file's permissions, owner and group, which the new one keeps
    uid_t owner = 0;
    gid_t group = 0;
};

// Decides where `given` writes. `input` is the input's path ("-" for standard
// input, empty for none): an output that is the same file is refused. False
// with a one-line reason that names the path and what to do.
bool resolveOutput(const std::string& given, const std::string& input, OutputTarget& target, std::string& error);

// Whether two resolved outputs are one file or stream (through any path or
// link): both standard output, the same node, or the same path yet to be made.
bool sameDestination(const OutputTarget& a, const OutputTarget& b);
// Whether a file the tool reads is a resolved output.
bool readsOutput(const std::string& path, const OutputTarget& output);
// A text that is the same for two outputs exactly when sameDestination holds,
// to find one among many; fileKey gives an existing file's ("" if none),
// which equals the key of an output that is that file.
std::string destinationKey(const OutputTarget& target);
std::string fileKey(const std::string& path);

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { discard(); }

    // Creates the new file, or opens the stream; false with a reason.
    bool open(const OutputTarget& target, std::string& error);
    // The descriptor to write to, the OutputFile's to close.
    int descriptor() const { return fd_; }
    // Flushes a finished file and moves it into place, or closes the stream;
    // false with a reason (and no new file); then flushes its folder.
    bool commit(std::string& error);
    // The steps of commit, for many files that share their folders' flush:
    // place() is flushData() (its own flush) then putInPlace().
    bool place(std::string& error);
    bool flushData(std::string& error);
    bool putInPlace(std::string& error);
    bool flushFolder(std::string& error) const;
    const OutputTarget& target() const { return target_; }
    // The folder the file goes into.
    std::string folder() const;
    // Removes the temporary file, if any. A stream keeps what it was sent.
    void discard();

private:
    OutputTarget target_;
    std::string temporary_; // its name, while it has one
    int slot_ = -1;         // the name's place in the list a signal removes
    int fd_ = -1;
};

// Writes text to a resolved output whole; false with a reason.
bool writeTextFile(const OutputTarget& target, const std::string& text, std::string& error);
