/*
 * Makes bytes that may hold control characters fit for one printed line, either as shell quoting
 * or as bare backslash escapes; both forms share one test for control bytes and one spelling of
 * them.
 */
#include "tools/render/shown_name.h"

#include <cstdio>

namespace {

// Taken unsigned, so that UTF-8 bytes (0x80 and up) do not fall below 0x20 where char is signed.
bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

std::string spelled(unsigned char c)
{
    switch (c) {
    case '\n': return "\\n";
    case '\t': return "\\t";
    case '\r': return "\\r";
    default: {
        char octal[8];
        std::snprintf(octal, sizeof octal, "\\%03o", c);
        return octal;
    }
    }
}

} // namespace

std::string shownName(const std::string& name)
{
    bool plain = true;
    for (const char c : name)
        plain = plain && !isControl(static_cast<unsigned char>(c));
    if (plain)
        return name;
    std::string shown;
    bool inControls = false, inText = false;
    for (const char c : name) {
        const bool control = isControl(static_cast<unsigned char>(c));
        // A run opens where the kind of byte changes, or at a first byte that is text: a, newline,
        // b gives 'a', $'\n' and 'b', joined.
        if (control != inControls || (!control && !inText)) {
            if (inText)
                shown += '\'';
            if (inControls)
                shown += '\'';
            shown += control ? "$'" : "'";
            inControls = control;
            inText = !control;
        }
        if (control)
            shown += spelled(static_cast<unsigned char>(c));
        else if (c == '\'')
            shown += "'\\''";
        else
            shown += c;
    }
    // A name that gets here holds a control byte, so a run is open.
    shown += '\'';
    return shown;
}

std::string spelledControls(const std::string& text)
{
    std::string spelledText;
    for (const char c : text)
        spelledText += isControl(static_cast<unsigned char>(c)) ? spelled(static_cast<unsigned char>(c)) : std::string(1, c);
    return spelledText;
}
