// The host's text parser export; the conversions themselves are the
// formats' shared ones (shared/param_text.h).
#pragma once

#include "shared/param_text.h"
#include "vst3/abi/base.h"
#include "vst3/vst3_export.h"

static_assert(sizeof(TChar) == sizeof(char16_t));

// The same parse for the host, reporting nothing; null pointers do nothing.
extern "C" VST3_EXPORT_POSIX void TCharToD(const TChar* text, double* value);
