// The one progress line of a batch on stderr, drawn only when stderr is a
// terminal: how many files are done, and how many of them failed.
#pragma once

#include <cstddef>

class BatchProgress {
public:
    void start(size_t total, bool quiet);
    void show(size_t done, size_t total, size_t failed);
    // Before anything else is printed: the line is taken away.
    void clear();

private:
    bool shown_ = false;
    bool drawn_ = false;
};
