// Windows: module entry and exit in DllMain.
// The paths are those under which the loader mapped the module, cut at
// backslashes; they are not canonicalised.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "vst3/module_paths.h"
#include "vst3/platform.h"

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

// "<parent>\Resources" in a block sized from the two lengths: a join of two
// texts needs no measured formatting.
char* resourcesPathOf(const char* parent)
{
    static const char resources[] = "\\Resources";
    auto* path = static_cast<char*>(std::malloc(std::strlen(parent) + sizeof resources));
    if (path != nullptr)
        std::sprintf(path, "%s%s", parent, resources);
    return path;
}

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
