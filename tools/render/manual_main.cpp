// Writes qvfx-render's manual page, from the text its --help shows.
#include <cstdio>

#include "shared/plugin_description.h"
#include "tools/render/options.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: qvfx-render-manual OUT.1\n", stderr);
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    const std::string page = manualPage(productVersion);
    if (out == nullptr || std::fputs(page.c_str(), out) < 0 || std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
