/*
 * Redraws one status line in place with carriage returns, once start has found a terminal, several
 * files and no quiet flag.
 */
#include "tools/render/batch_progress.h"

#include <unistd.h>

#include <cstdio>

void BatchProgress::start(size_t total, bool quiet) { shown_ = !quiet && total > 1 && isatty(STDERR_FILENO) == 1; }

void BatchProgress::show(size_t done, size_t total, size_t failed)
{
    if (!shown_)
        return;
    std::fprintf(stderr, "\rqvfx-render: %zu of %zu files, %zu failed", done, total, failed);
    std::fflush(stderr);
    drawn_ = true;
}

void BatchProgress::clear()
{
    if (!drawn_)
        return;
    // Overwrites the old text with seventy spaces.
    std::fprintf(stderr, "\r%*s\r", 70, "");
    std::fflush(stderr);
    drawn_ = false;
}
