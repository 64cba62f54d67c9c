// Text conversion of plain values for the host's display and entry.
#pragma once

#include "vst3/abi/base.h"
#include "vst3/vst3_export.h"

inline constexpr int32_t paramTextCapacity = 128; // a String128, terminator included

// Two truncated decimals ("999.99", "-0.50"), always terminated. Non-finite
// values read "inf", "-inf" or "nan"; magnitudes of 1e18 and above, whose
// fixed form stops being exact, are written as "d.dde<exponent>".
void paramPlainToText(double plain, TChar* text);

// Parses an optional "-", digits, and an optional "." followed by digits from
// the start of the text; the first unit outside that grammar ends it, and so
// does the 128th unit. A "k" or "K" after the number, spaces between allowed,
// multiplies it by 1000 ("2k", "1.5 kHz"). False when no digit was read (the
// value is then 0).
bool paramTextToPlain(const TChar* text, double* value);

// The same parse for the host, reporting nothing; null pointers do nothing.
extern "C" VST3_EXPORT_POSIX void TCharToD(const TChar* text, double* value);
