// An output file that appears whole or not at all: everything is written to a
// temporary file beside it, which replaces the output only on commit. An
// interrupt (SIGINT, SIGTERM, SIGHUP) removes the temporary file too.
#pragma once

#include <string>

class AtomicOutput {
public:
    AtomicOutput() = default;
    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;
    ~AtomicOutput() { discard(); }

    // Creates the temporary file; false with a reason.
    bool open(const std::string& path, std::string& error);
    // The temporary file's descriptor; whoever takes it closes it.
    int takeDescriptor();
    // Moves the finished file into place; false with a reason (and no file).
    bool commit(std::string& error);
    // Removes the temporary file, if any.
    void discard();

private:
    std::string path_;
    std::string temporary_;
    int fd_ = -1;
};

// Writes text into an output file whole; false with a reason.
bool writeTextFile(const std::string& path, const std::string& text, std::string& error);
