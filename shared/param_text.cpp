/*
 * Turns a plain value into text and text back into a plain value, with one template body for both
 * character types. Going out, plainToText settles NaN, sign and infinity, then hands a finite
 * magnitude to writeFixed, or to writeExponentForm, which scales it and ends in writeFixed too.
 * Coming in, textToPlain reads the number, and textToNormalized adds the cutoff's own limit and
 * scale. Nothing is shared between calls but the constants and the cutoff's table entry.
 */
#include "shared/param_text.h"

#include "engine/params.h"

namespace {

constexpr double oneTenth = 0.1;
constexpr double oneHundredth = oneTenth * oneTenth; // one step above the double nearest 0.01
constexpr double exponentFormFrom = 1e18;

template <class Char>
struct TextWriter {
    Char* at;
    // Nothing checks the room left: the caller's buffer must hold the longest text the header
    // states.
    void put(char c) { *at++ = static_cast<Char>(c); }
    void digit(int d) { put(static_cast<char>('0' + d)); }
    void text(const char* s)
    {
        while (*s != '\0')
            put(*s++);
    }
};

// Integer digits, ".", two truncated decimals; v is finite, 0 <= v < 1e18.
template <class Char>
void writeFixed(TextWriter<Char>& out, double v)
{
    if (v < 1.0) {
        out.put('0');
    } else {
        // p climbs to the first power of ten above v, then steps down one digit at a time: 2000
        // takes p to 10000, then 1000, 100, 10 and 1 give "2000".
        double p = 1.0;
        do
            p *= 10.0;
        while (v >= p);
        for (p *= oneTenth; p >= 1.0; p *= oneTenth) {
            const int d = static_cast<int>(v / p);
            out.digit(d);
            v -= d * p;
        }
    }
    out.put('.');
    const int d1 = static_cast<int>(v / oneTenth);
    v -= d1 * oneTenth;
    const int d2 = static_cast<int>(v / oneHundredth);
    out.digit(d1);
    out.digit(d2);
}

template <class Char>
void writeExponentForm(TextWriter<Char>& out, double v)
{
    int exponent = 0;
    for (; v >= 10.0; v *= oneTenth)
        ++exponent;
    // Rounding in the repeated scaling must not let the leading digit become 0.
    writeFixed(out, v < 1.0 ? 1.0 : v);
    out.put('e');
    // Leading zeros are skipped but the last digit is kept: 18 gives "18", 308 gives "308".
    for (int p = 100; p >= 1; p /= 10)
        if (exponent >= p || p == 1)
            out.digit(exponent / p % 10);
}

template <class Char>
void plainToText(double plain, Char* text)
{
    TextWriter<Char> out{text};
    if (plain != plain) {
        out.text("nan");
    } else {
        double v = plain;
        if (v < 0.0) {
            out.put('-');
            v = -v;
        }
        // Only infinity is above the largest finite double. It must be caught here, as scaling it
        // by a tenth would never bring it under 10.
        if (v > 1.7976931348623157e308)
            out.text("inf");
        else if (v >= exponentFormFrom)
            writeExponentForm(out, v);
        else
            writeFixed(out, v);
    }
    out.put('\0');
}

template <class Char>
bool textToPlain(const Char* text, double* value)
{
    // Indexes, not pointers: nothing past the host's 128 units is ever read.
    auto isDigitAt = [text](int32_t at) { return at < paramTextCapacity && text[at] >= '0' && text[at] <= '9'; };
    const bool negative = text[0] == '-';
    int32_t at = negative ? 1 : 0;
    bool digits = false;
    double parsed = 0.0;
    for (; isDigitAt(at); ++at) {
        parsed = parsed * 10 + (text[at] - '0');
        digits = true;
    }
    // A point counts only with a digit after it: ".5" is 0.5, while "5.k" stops at the point and
    // stays 5.
    if (at < paramTextCapacity && text[at] == '.' && isDigitAt(at + 1)) {
        digits = true;
        double scale = 1.0;
        for (++at; isDigitAt(at); ++at) {
            scale *= oneTenth;
            parsed += (text[at] - '0') * scale;
        }
    }
    // "2k", "2 kHz", "1.5K": kilohertz, as audio software reads them.
    int32_t unit = at;
    while (digits && unit < paramTextCapacity && text[unit] == ' ')
        ++unit;
    if (digits && unit < paramTextCapacity && (text[unit] == 'k' || text[unit] == 'K'))
        parsed *= 1000.0;
    *value = negative ? -parsed : parsed;
    return digits;
}

const ParamDescriptor& cutoffEntry = parameterInData[parameterCutoff];

template <class Char>
bool textToNormalized(const Char* text, double* normalized)
{
    double plain = 0.0;
    // The negated comparison turns away NaN along with zero and negatives; *normalized is then
    // left as it was.
    if (!textToPlain(text, &plain) || !(plain > 0.0))
        return false;
    *normalized = paramPlainToNormalized(cutoffEntry, plain);
    return true;
}

} // namespace

void paramPlainToText(double plain, char16_t* text) { plainToText(plain, text); }
void paramPlainToText(double plain, char* text) { plainToText(plain, text); }
bool paramTextToPlain(const char16_t* text, double* value) { return textToPlain(text, value); }
bool paramTextToPlain(const char* text, double* value) { return textToPlain(text, value); }

void cutoffNormalizedToText(double normalized, char16_t* text)
{
    plainToText(paramNormalizedToPlain(cutoffEntry, normalized), text);
}
void cutoffNormalizedToText(double normalized, char* text)
{
    plainToText(paramNormalizedToPlain(cutoffEntry, normalized), text);
}
bool cutoffTextToNormalized(const char16_t* text, double* normalized) { return textToNormalized(text, normalized); }
bool cutoffTextToNormalized(const char* text, double* normalized) { return textToNormalized(text, normalized); }
