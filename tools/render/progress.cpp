/*
 * Redraws a single stderr line in place, only when the whole percent changes, until finish()
 * blanks it.
 */
#include "tools/render/progress.h"

#include <cstdio>
#include <unistd.h>

// A total above 0 also keeps update() from dividing by zero.
Progress::Progress(int64_t total, int64_t minimum)
    : total_(total), shown_(total >= minimum && total > 0 && isatty(STDERR_FILENO) == 1)
{
}

void Progress::update(int64_t done)
{
    if (!shown_)
        return;
    const int percent = static_cast<int>(done * 100 / total_);
    if (percent == lastPercent_)
        return;
    lastPercent_ = percent;
    constexpr int width = 40;
    char bar[width + 1];
    for (int i = 0; i < width; ++i)
        bar[i] = i < percent * width / 100 ? '#' : '.';
    bar[width] = 0;
    std::fprintf(stderr, "\rqvfx-render [%s] %3d%%", bar, percent);
    std::fflush(stderr);
}

void Progress::finish()
{
    if (!shown_)
        return;
    // Makes the destructor's repeat call do nothing.
    shown_ = false;
    // 60 blanks cover the bar's 59 columns.
    std::fprintf(stderr, "\r%*s\r", 60, "");
    std::fflush(stderr);
}
