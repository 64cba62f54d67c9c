// Linux and macOS: module entry and exit. Both builds share this code; only
// the exported entry names differ.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

#include "vst3/module_paths.h"
#include "vst3/platform.h"
#include "vst3/vst3_export.h"

namespace {

// A new heap string of the formatted text, or null.
char* x_asprintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    char* text = length >= 0 ? static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1)) : nullptr;
    if (text != nullptr)
        std::vsprintf(text, format, again);
    va_end(again);
    return text;
}

bool vstExit();

// The module's own canonical file name, found from an address inside it.
char* moduleFile()
{
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&vstExit), &info) == 0 || info.dli_fname == nullptr)
        return nullptr;
    return realpath(info.dli_fname, nullptr);
}

bool vstEnter() { return modulePathsEnter(moduleFile); }

// The exit that frees the paths returns false; an unmatched exit frees nothing.
bool vstExit() { return modulePathsExit(); }

} // namespace

char* resourcesPathOf(const char* parent) { return x_asprintf("%s/Resources", parent); }

// The exported entry and exit: the host's loading thread, one call at a time.
#if defined(__APPLE__) || defined(QV_MACOS_ENTRY_NAMES)
using CFBundleRef = struct __CFBundle*;
extern "C" VST3_EXPORT bool bundleEntry(CFBundleRef) { return vstEnter(); }
extern "C" VST3_EXPORT bool bundleExit() { return vstExit(); }
#else
extern "C" VST3_EXPORT bool ModuleEntry(void*) { return vstEnter(); }
extern "C" VST3_EXPORT bool ModuleExit() { return vstExit(); }
#endif
