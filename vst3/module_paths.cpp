/*
 * Keeps one counted pair of heap paths for the module: the first entry splits the module's file
 * name into them, later entries only raise the count, and the last exit frees both.
 */
#include "vst3/module_paths.h"

#include <cstdlib>
#include <cstring>

#include "vst3/platform.h"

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
    const bool split = splitModulePath(path, platformPathSeparator, &bindir, &datadir);
    std::free(path);
    if (!split)
        return false;
    // Stored only once both strings exist, so a failed first entry leaves refs at 0 and the next
    // one tries again.
    paths = {1, bindir, datadir};
    return true;
}

bool splitModulePath(char* path, char separator, char** bindir, char** datadir)
{
    // The module file needs a folder and that folder a parent: "/x/file" at least.
    char* fileCut = std::strrchr(path, separator);
    if (fileCut == nullptr)
        return false;
    *fileCut = '\0';
    // The file name is gone by now: "/b/arch/file" reads "/b/arch", so this finds the slash before
    // "arch".
    char* folderCut = std::strrchr(path, separator);
    if (folderCut == nullptr)
        return false;
    const size_t folderLength = std::strlen(path);
    auto* folder = static_cast<char*>(std::malloc(folderLength + 1));
    if (folder == nullptr)
        return false;
    // Copied before the next cut, which shortens path to the parent.
    std::memcpy(folder, path, folderLength + 1);
    *folderCut = '\0';
    char* resources = resourcesPathOf(path);
    if (resources == nullptr) {
        std::free(folder);
        return false;
    }
    *bindir = folder;
    *datadir = resources;
    return true;
}

bool modulePathsExit()
{
    // Keeps an unmatched exit from driving the count below zero.
    if (paths.refs <= 0)
        return false;
    if (--paths.refs != 0)
        return true;
    std::free(paths.bindir);
    std::free(paths.datadir);
    paths = {0, nullptr, nullptr};
    return false;
}
