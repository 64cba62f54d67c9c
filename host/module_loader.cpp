/*
 * Loads a module in three steps (library, entry export, factory) and undoes them in unload(),
 * which load() also calls first, so one object can load several modules in turn. The factory
 * pointer belongs to the loaded module and must not be used after unload().
 */
#include "host/module_loader.h"

#include "host/shared_library.h"

void* LoadedModule::symbol(const char* name) const { return librarySymbol(handle_, name); }

bool LoadedModule::load(const std::string& moduleFile)
{
    unload();
    handle_ = openLibrary(moduleFile, error_);
    if (handle_ == nullptr)
        return false;
#ifndef _WIN32
    // Windows runs the entry (DllMain) inside LoadLibrary.
#ifdef __APPLE__
    auto entry = reinterpret_cast<bool (*)(void*)>(symbol("bundleEntry"));
#else
    auto entry = reinterpret_cast<bool (*)(void*)>(symbol("ModuleEntry"));
#endif
    if (entry == nullptr || !entry(handle_)) {
        error_ = moduleFile + ": the module entry failed or is missing";
        // Closed directly, not through unload(), which would run the exit export of a module whose
        // entry did not succeed.
        closeLibrary(handle_);
        handle_ = nullptr;
        return false;
    }
#endif
    auto getFactory = reinterpret_cast<IPluginFactory3* (*)()>(symbol("GetPluginFactory"));
    factory_ = getFactory != nullptr ? getFactory() : nullptr;
    if (factory_ == nullptr) {
        error_ = moduleFile + ": no GetPluginFactory";
        // The entry has succeeded by now, so this path goes through unload() to pair it with the
        // exit.
        unload();
        return false;
    }
    return true;
}

void LoadedModule::unload()
{
    // Makes a second unload, or the destructor's after an explicit one, do nothing.
    if (handle_ == nullptr)
        return;
#ifndef _WIN32
    // Windows runs the exit (DllMain) inside FreeLibrary.
#if defined(__APPLE__)
    auto exitFn = reinterpret_cast<bool (*)()>(symbol("bundleExit"));
#else
    auto exitFn = reinterpret_cast<bool (*)()>(symbol("ModuleExit"));
#endif
    if (exitFn != nullptr)
        exitFn();
#endif
    closeLibrary(handle_);
    handle_ = nullptr;
    factory_ = nullptr;
}
