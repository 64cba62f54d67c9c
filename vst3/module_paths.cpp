#include "module_paths.h"

#include <cstdlib>

namespace {

ModulePaths paths;

} // namespace

ModulePaths& modulePaths() { return paths; }

bool modulePathsEnter(char* (*moduleFile)())
{
    if (paths.refs > 0) {
        ++paths.refs;
        return true;
    }
    char* path = moduleFile();
    if (path == nullptr)
        return false;
    char* bindir = nullptr;
    char* datadir = nullptr;
    const bool split = splitModulePath(path, &bindir, &datadir);
    std::free(path);
    if (!split)
        return false;
    paths = {1, bindir, datadir};
    return true;
}

bool modulePathsExit()
{
    if (paths.refs <= 0)
        return false;
    if (--paths.refs != 0)
        return true;
    std::free(paths.bindir);
    std::free(paths.datadir);
    paths = {0, nullptr, nullptr};
    return false;
}
