#include "host/module_loader.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

void* LoadedModule::symbol(const char* name) const
{
    if (handle_ == nullptr)
        return nullptr;
#ifdef _WIN32
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
#else
    return dlsym(handle_, name);
#endif
}

bool LoadedModule::load(const std::string& moduleFile)
{
    unload();
#ifdef _WIN32
    handle_ = reinterpret_cast<void*>(LoadLibraryA(moduleFile.c_str()));
    if (handle_ == nullptr) {
        error_ = "cannot load " + moduleFile;
        return false;
    }
#else
    handle_ = dlopen(moduleFile.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* why = dlerror();
        error_ = "cannot load " + moduleFile + (why != nullptr ? std::string(": ") + why : std::string());
        return false;
    }
#endif
#ifndef _WIN32
    // Windows runs the entry (DllMain) inside LoadLibrary.
#ifdef __APPLE__
    auto entry = reinterpret_cast<bool (*)(void*)>(symbol("bundleEntry"));
#else
    auto entry = reinterpret_cast<bool (*)(void*)>(symbol("ModuleEntry"));
#endif
    if (entry == nullptr || !entry(handle_)) {
        error_ = moduleFile + ": the module entry failed or is missing";
        dlclose(handle_);
        handle_ = nullptr;
        return false;
    }
#endif
    auto getFactory = reinterpret_cast<IPluginFactory3* (*)()>(symbol("GetPluginFactory"));
    factory_ = getFactory != nullptr ? getFactory() : nullptr;
    if (factory_ == nullptr) {
        error_ = moduleFile + ": no GetPluginFactory";
        unload();
        return false;
    }
    return true;
}

void LoadedModule::unload()
{
    if (handle_ == nullptr)
        return;
#ifdef _WIN32
    FreeLibrary(static_cast<HMODULE>(handle_));
#else
#if defined(__APPLE__)
    auto exitFn = reinterpret_cast<bool (*)()>(symbol("bundleExit"));
#else
    auto exitFn = reinterpret_cast<bool (*)()>(symbol("ModuleExit"));
#endif
    if (exitFn != nullptr)
        exitFn();
    dlclose(handle_);
#endif
    handle_ = nullptr;
    factory_ = nullptr;
}
