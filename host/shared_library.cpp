/*
 * Wraps the platform's library calls behind a plain void* handle. A null handle is accepted for
 * lookup and closing, so callers can clean up without testing first.
 */
#include "host/shared_library.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

void* openLibrary(const std::string& file, std::string& error)
{
#ifdef _WIN32
    void* library = reinterpret_cast<void*>(LoadLibraryA(file.c_str()));
    if (library == nullptr)
        error = "cannot load " + file;
#else
    // RTLD_NOW makes unresolved functions fail here rather than at their first call; RTLD_LOCAL
    // keeps the module's symbols from serving libraries loaded later.
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        // Read once into a variable, because dlerror clears the message it returns.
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
