/*
 * Appends JSON straight to out_, with hasItems_ as the stack of open brackets. Each value and key
 * first passes through beforeValue, which adds the comma, line break and indent it needs. Inside
 * an object, key must precede each value, and begin and end calls must pair up.
 */
#include "tools/json_writer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

void JsonWriter::newline()
{
    out_ += '\n';
    out_.append(2 * hasItems_.size(), ' ');
}

void JsonWriter::beforeValue()
{
    // The key has already placed the comma and indent, so its value stays on the same line.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (hasItems_.empty())
        return;
    if (hasItems_.back())
        out_ += ',';
    hasItems_.back() = true;
    newline();
}

void JsonWriter::open(char bracket)
{
    beforeValue();
    out_ += bracket;
    hasItems_.push_back(false);
}

void JsonWriter::close(char bracket)
{
    // Popping before the line break puts the bracket at the parent's indent; an empty container
    // stays "{}" or "[]".
    const bool hadItems = hasItems_.back();
    hasItems_.pop_back();
    if (hadItems)
        newline();
    out_ += bracket;
    if (hasItems_.empty())
        out_ += '\n';
}

void JsonWriter::key(std::string_view name)
{
    beforeValue();
    appendEscaped(name);
    out_ += ": ";
    afterKey_ = true;
}

void JsonWriter::appendEscaped(std::string_view text)
{
    out_ += '"';
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out_ += '\\';
            out_ += c;
        } else if (u < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", u);
            out_ += escape;
        } else {
            out_ += c;
        }
    }
    out_ += '"';
}

void JsonWriter::string(std::string_view text)
{
    beforeValue();
    appendEscaped(text);
}

void JsonWriter::integer(int64_t value)
{
    beforeValue();
    out_ += std::to_string(value);
}

void JsonWriter::number(double value)
{
    beforeValue();
    if (!std::isfinite(value)) {
        out_ += "null";
        return;
    }
    // The shortest form that reads back as the same double.
    char text[32];
    // 0.1 passes at 15 digits, 0.1 + 0.2 needs 17, and 17 are enough for any finite double.
    for (int digits = 15; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value)
            break;
    }
    out_ += text;
}

void JsonWriter::boolean(bool value)
{
    beforeValue();
    out_ += value ? "true" : "false";
}
