/*
 * Turns a bundle folder's path into the path of the module file inside it, by text alone: trailing
 * separators go first, the last component loses its suffix, and the platform picks the subfolder
 * and extension. The disk is not consulted, so the result need not exist.
 */
#include "tools/bundle_path.h"

namespace {

bool isSeparator(char c)
{
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

std::string withoutTrailingSeparators(std::string path)
{
    // One character stays, so that "/" does not become empty.
    while (path.size() > 1 && isSeparator(path.back()))
        path.pop_back();
    return path;
}

} // namespace

std::string bundleStem(const std::string& bundleDir)
{
    const std::string path = withoutTrailingSeparators(bundleDir);
    size_t start = path.size();
    while (start > 0 && !isSeparator(path[start - 1]))
        --start;
    std::string name = path.substr(start);
    const std::string suffix = ".vst3";
    // The strict comparison keeps a name that is just ".vst3" whole.
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        name.resize(name.size() - suffix.size());
    return name;
}

std::string bundleModulePath(const std::string& bundleDir)
{
    const std::string path = withoutTrailingSeparators(bundleDir);
    const std::string stem = bundleStem(path);
#ifdef _WIN32
    return path + "\\Contents\\x86_64-win\\" + stem + ".vst3";
#elif defined(__APPLE__)
    return path + "/Contents/MacOS/" + stem;
#elif defined(__aarch64__)
    return path + "/Contents/aarch64-linux/" + stem + ".so";
#else
    return path + "/Contents/x86_64-linux/" + stem + ".so";
#endif
}
