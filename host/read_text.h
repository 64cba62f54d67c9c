// Host side: a bundle's text file read whole, for the loaders that find
// their module through it (an LV2 manifest, an Audio Unit's Info.plist).
#pragma once

#include <cstdio>
#include <string>

// False when the file cannot be opened.
inline bool readText(const std::string& path, std::string& text)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, n);
    std::fclose(file);
    return true;
}
