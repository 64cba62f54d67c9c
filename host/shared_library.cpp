/*
 * Wraps the platform's dynamic loader: the handle from openLibrary goes to librarySymbol and
 * finally to closeLibrary, and both accept the null of a failed open.
 */
#include "host/shared_library.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

// A name without a folder is a file here, not one for the system to search
// its library path for.
std::string pathOf(const std::string& file)
{
#ifdef _WIN32
    return file.find_first_of("/\\") == std::string::npos ? ".\\" + file : file;
#else
    return file.find('/') == std::string::npos ? "./" + file : file;
#endif
}

} // namespace

void* openLibrary(const std::string& file, std::string& error)
{
#ifdef _WIN32
    void* library = reinterpret_cast<void*>(LoadLibraryA(pathOf(file).c_str()));
    if (library == nullptr)
        error = "cannot load " + file;
#else
    // RTLD_NOW resolves undefined symbols at once, so a missing function fails the load here and
    // not at its first call; RTLD_LOCAL keeps the module's exports out of the lookups of libraries
    // loaded later.
    void* library = dlopen(pathOf(file).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        // dlerror clears its message when it returns it, so it is called once and the result kept.
        const char* why = dlerror();
        error = "cannot load " + file + (why != nullptr ? std::string(": ") + why : std::string());
    }
#endif
    return library;
}

void* librarySymbol(void* library, const char* name)
{
    if (library == nullptr)
        return nullptr;
#ifdef _WIN32
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
#else
    return dlsym(library, name);
#endif
}

void closeLibrary(void* library)
{
    if (library == nullptr)
        return;
#ifdef _WIN32
    FreeLibrary(static_cast<HMODULE>(library));
#else
    dlclose(library);
#endif
}
