// Host side: loads a VST 3 module file as a host does (dlopen or LoadLibrary,
// the platform's entry export, GetPluginFactory) and unloads it again.
#pragma once

#include <string>

#include "vst3/abi/factory.h"

class LoadedModule {
public:
    LoadedModule() = default;
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;
    ~LoadedModule() { unload(); }

    // Loads the file, runs the entry export and asks for the factory. On
    // failure returns false with a one-line reason in error().
    bool load(const std::string& moduleFile);
    // Runs the exit export (where the platform has one) and unloads.
    void unload();

    void* symbol(const char* name) const;
    IPluginFactory3* factory() const { return factory_; }
    const std::string& error() const { return error_; }
    bool loaded() const { return handle_ != nullptr; }

private:
    void* handle_ = nullptr;
    IPluginFactory3* factory_ = nullptr;
    std::string error_;
};
