// Text conversion of the cutoff for a host's display and entry, in UTF-16
// (VST 3) and UTF-8 (CLAP) alike: the same digits and the same parser, so
// that no two formats ever show or read a value differently.
#pragma once

#include <cstdint>

inline constexpr int32_t paramTextCapacity = 128; // the units read or written at most, terminator included

// Two truncated decimals ("999.99", "-0.50"), always terminated, at most 25
// units. Non-finite values read "inf", "-inf" or "nan"; magnitudes of 1e18 and
// above, whose fixed form stops being exact, are written as "d.dde<exponent>".
void paramPlainToText(double plain, char16_t* text);
void paramPlainToText(double plain, char* text);

// Parses an optional "-", digits, and an optional "." followed by digits from
// the start of the text; the first unit outside that grammar ends it, and so
// does the 128th unit. A "k" or "K" after the number, spaces between allowed,
// multiplies it by 1000 ("2k", "1.5 kHz"). False when no digit was read (the
// value is then 0).
bool paramTextToPlain(const char16_t* text, double* value);
bool paramTextToPlain(const char* text, double* value);

// The cutoff's own text of a normalized value: its plain value, as above.
void cutoffNormalizedToText(double normalized, char16_t* text);
void cutoffNormalizedToText(double normalized, char* text);

// The normalized value of a cutoff the user typed. Text without a number, or
// a cutoff of 0 Hz or below, has no place on the logarithmic scale: false,
// rather than the bottom of the range.
bool cutoffTextToNormalized(const char16_t* text, double* normalized);
bool cutoffTextToNormalized(const char* text, double* normalized);
