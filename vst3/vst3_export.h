// Marks the few functions the module exports; everything else is hidden.
#pragma once

#ifdef _WIN32
#define VST3_EXPORT __declspec(dllexport)
#else
#define VST3_EXPORT __attribute__((visibility("default")))
#endif

// The text parser is exported on Linux and macOS only.
#ifdef _WIN32
#define VST3_EXPORT_POSIX
#else
#define VST3_EXPORT_POSIX VST3_EXPORT
#endif
