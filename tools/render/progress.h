// A progress bar on stderr, drawn only when stderr is a terminal and the job
// is long enough to wait for.
#pragma once

#include <cstdint>

class Progress {
public:
    // total and minimum in frames: no bar for jobs shorter than minimum.
    Progress(int64_t total, int64_t minimum);
    ~Progress() { finish(); }
    void update(int64_t done);
    void finish();

private:
    int64_t total_;
    bool shown_;
    int lastPercent_ = -1;
};
