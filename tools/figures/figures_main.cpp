// qvfx-figures OUTDIR: writes the SVG figures of docs/how-it-works.md.
#include <cstdio>
#include <string>

#include "tools/figures/figures.h"
#include "tools/write_text.h"

// Returns 2 for a wrong argument count, 1 when the glide cannot be confirmed or a file cannot be
// written. Figures written before a failed one stay in place.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: qvfx-figures OUTDIR\n", stderr);
        return 2;
    }
    const std::string dir = argv[1];
    std::string error;
    // Made first because it alone reports failure: an empty text stops the run before a file is
    // written.
    const std::string glide = glideFigure(error);
    if (glide.empty()) {
        std::fprintf(stderr, "qvfx-figures: %s\n", error.c_str());
        return 1;
    }
    const std::pair<const char*, std::string> figures[] = {
        {"glide.svg", glide},
        {"interface-layout.svg", layoutFigure()},
        {"load-sequence.svg", sequenceFigure()},
        {"threads-lock.svg", threadsFigure()},
    };
    for (const auto& [name, text] : figures) {
        if (!writeText(dir + "/" + name, text)) {
            std::fprintf(stderr, "qvfx-figures: cannot write %s/%s\n", dir.c_str(), name);
            return 1;
        }
    }
    return 0;
}
