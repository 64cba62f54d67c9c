// Windows: module entry and exit in DllMain, and the lock's thread yield.
// The paths are those under which the loader mapped the module, cut at
// backslashes; they are not canonicalised.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "module_paths.h"
#include "platform.h"

namespace {

// Larger than any path Windows can hand out (32767 UTF-16 units, a few bytes
// each in the ANSI code page); a bound only, so the loop below always ends.
constexpr DWORD maxModuleFileBytes = 1u << 20;

// The module's full file name in a new heap string, or null. The buffer starts
// at MAX_PATH and doubles while the name fills it completely, since a longer
// name comes back truncated and would cut to a wrong directory.
char* moduleFileName(HMODULE module)
{
    for (DWORD size = MAX_PATH; size <= maxModuleFileBytes; size *= 2) {
        auto* name = static_cast<char*>(std::malloc(size));
        if (name == nullptr)
            return nullptr;
        const DWORD length = GetModuleFileNameA(module, name, size);
        if (length > 0 && length < size)
            return name;
        std::free(name);
        if (length == 0)
            return nullptr;
    }
    return nullptr;
}

// The module's full file name, from the address of one of its own variables,
// without taking a reference on the module.
char* moduleFile()
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&modulePaths().bindir), &module))
        return nullptr;
    return moduleFileName(module);
}

} // namespace

// Cuts at backslashes: "C:\b\Contents\arch\file" gives "C:\b\Contents\arch"
// and "C:\b\Contents\Resources".
bool splitModulePath(char* path, char** bindir, char** datadir)
{
    // The module file needs a folder and that folder a parent: "C:\x\file" at least.
    char* fileCut = std::strrchr(path, '\\');
    if (fileCut == nullptr)
        return false;
    *fileCut = '\0';
    char* folderCut = std::strrchr(path, '\\');
    if (folderCut == nullptr)
        return false;
    const size_t folderLength = std::strlen(path);
    auto* folder = static_cast<char*>(std::malloc(folderLength + 1));
    if (folder == nullptr)
        return false;
    std::memcpy(folder, path, folderLength + 1);
    *folderCut = '\0';
    static const char resources[] = "\\Resources";
    auto* resourceFolder = static_cast<char*>(std::malloc(std::strlen(path) + sizeof resources));
    if (resourceFolder == nullptr) {
        std::free(folder);
        return false;
    }
    std::sprintf(resourceFolder, "%s%s", path, resources);
    *bindir = folder;
    *datadir = resourceFolder;
    return true;
}

void platformYield() { SwitchToThread(); }

// Loader thread: attach runs the entry (FALSE refuses the load), detach the
// exit; thread attach and detach do nothing.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        return modulePathsEnter(moduleFile) ? TRUE : FALSE;
    // The loader also detaches after a refused attach, which finds nothing to free.
    if (reason == DLL_PROCESS_DETACH)
        modulePathsExit();
    return TRUE;
}
