/*
 * Exports the shared parameter text parser to the host under a C name.
 */
#include "vst3/controller_text.h"

extern "C" VST3_EXPORT_POSIX void TCharToD(const TChar* text, double* value)
{
    if (text != nullptr && value != nullptr)
        paramTextToPlain(text, value);
}
