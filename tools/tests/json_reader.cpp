/*
 * Turns JSON text into a tree of Json values by recursive descent, with one offset into the text
 * as the state all steps share. parseJson starts a Reader at offset 0, has it read a single value
 * and then accepts nothing but white space up to the end. The Reader picks a value's kind from its
 * first character and calls itself for the values inside objects and arrays. A failing step
 * records its reason and returns false, and its callers pass that straight up, so reading stops at
 * the first error.
 */
#include "tools/tests/json_reader.h"

#include <cstdlib>
#include <cstring>

namespace {

// Refers to the text without copying it, so the string handed to parseJson has to outlive the
// Reader. The offset only moves forward; there is no backtracking.
struct Reader {
    const std::string& s;
    size_t at = 0;
    std::string error;

    bool fail(const char* why)
    {
        // The first reason is kept, with the offset where reading stopped.
        if (error.empty())
            error = std::string(why) + " at offset " + std::to_string(at);
        return false;
    }
    void space()
    {
        // strchr also finds the terminating zero of its list, so without the last test a zero byte
        // in the text would pass for white space.
        while (at < s.size() && std::strchr(" \t\r\n", s[at]) != nullptr && s[at] != 0)
            ++at;
    }
    bool literal(const char* word)
    {
        const size_t n = std::strlen(word);
        // compare looks at no more than what is left of the text, so a cut-off "tru" at the end is
        // unequal and is not read past.
        if (s.compare(at, n, word) != 0)
            return fail("unknown literal");
        at += n;
        return true;
    }
    bool hex4(unsigned& code)
    {
        code = 0;
        for (int i = 0; i < 4; ++i, ++at) {
            if (at >= s.size() || std::strchr("0123456789abcdefABCDEF", s[at]) == nullptr || s[at] == 0)
                return fail("bad \\u escape");
            // For 0041 the code goes 0, 0, 4, 65, which is 'A'.
            code = code * 16 + static_cast<unsigned>(std::strtol(std::string(1, s[at]).c_str(), nullptr, 16));
        }
        return true;
    }
    // The caller has already seen the opening quote at the offset. On success the offset stands
    // just after the closing one.
    bool string(std::string& out)
    {
        ++at; // opening quote
        while (at < s.size() && s[at] != '"') {
            // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, do not count as control
            // characters and are copied as they are.
            const auto c = static_cast<unsigned char>(s[at]);
            if (c < 0x20)
                return fail("control character in a string");
            if (c != '\\') {
                out += s[at++];
                continue;
            }
            if (++at >= s.size())
                return fail("unfinished escape");
            const char e = s[at++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned code = 0;
                if (!hex4(code))
                    return false;
                if (code >= 0x80) // the tools write only ASCII escapes
                    return fail("non-ASCII \\u escape");
                out += static_cast<char>(code);
                break;
            }
            default: return fail("bad escape");
            }
        }
        if (at >= s.size())
            return fail("unfinished string");
        ++at;
        return true;
    }
    bool number(double& out)
    {
        const size_t start = at;
        if (s[at] == '-')
            ++at;
        auto digits = [&] {
            const size_t from = at;
            while (at < s.size() && s[at] >= '0' && s[at] <= '9')
                ++at;
            return at > from;
        };
        // A leading zero stands alone: of 012 only the 0 is taken, and the caller then stumbles
        // over the 1.
        if (at < s.size() && s[at] == '0')
            ++at;
        else if (!digits())
            return fail("bad number");
        if (at < s.size() && s[at] == '.') {
            ++at;
            if (!digits())
                return fail("bad fraction");
        }
        if (at < s.size() && (s[at] == 'e' || s[at] == 'E')) {
            ++at;
            if (at < s.size() && (s[at] == '+' || s[at] == '-'))
                ++at;
            if (!digits())
                return fail("bad exponent");
        }
        // The grammar has been checked by now, so strtod does not get to see the forms it would
        // also take, such as 0x10 or inf.
        out = std::strtod(s.substr(start, at - start).c_str(), nullptr);
        return true;
    }
    bool value(Json& v, int depth)
    {
        // Bounds the recursion, and with it the stack. The outermost value has depth 0, so 65
        // levels are read and the next is refused.
        if (depth > 64)
            return fail("nested too deeply");
        space();
        if (at >= s.size())
            return fail("missing value");
        const char c = s[at];
        if (c == '{') {
            v.kind = Json::Object;
            ++at;
            space();
            if (at < s.size() && s[at] == '}') {
                ++at;
                return true;
            }
            for (;;) {
                // A comma leads back here and a key must follow, so {"a":1,} fails.
                space();
                if (at >= s.size() || s[at] != '"')
                    return fail("expected a key");
                std::string key;
                if (!string(key))
                    return false;
                space();
                if (at >= s.size() || s[at] != ':')
                    return fail("expected ':'");
                ++at;
                Json member;
                if (!value(member, depth + 1))
                    return false;
                // Repeated keys are all kept; the lookup by name gives the first.
                v.members.emplace_back(key, std::move(member));
                space();
                if (at < s.size() && s[at] == ',') {
                    ++at;
                    continue;
                }
                if (at < s.size() && s[at] == '}') {
                    ++at;
                    return true;
                }
                return fail("expected ',' or '}'");
            }
        }
        if (c == '[') {
            v.kind = Json::Array;
            ++at;
            space();
            if (at < s.size() && s[at] == ']') {
                ++at;
                return true;
            }
            for (;;) {
                Json item;
                if (!value(item, depth + 1))
                    return false;
                v.items.push_back(std::move(item));
                space();
                if (at < s.size() && s[at] == ',') {
                    ++at;
                    continue;
                }
                if (at < s.size() && s[at] == ']') {
                    ++at;
                    return true;
                }
                return fail("expected ',' or ']'");
            }
        }
        if (c == '"') {
            v.kind = Json::String;
            return string(v.text);
        }
        if (c == 't' || c == 'f') {
            v.kind = Json::Bool;
            v.boolean = c == 't';
            return literal(c == 't' ? "true" : "false");
        }
        if (c == 'n') {
            v.kind = Json::Null;
            return literal("null");
        }
        // Whatever starts no other kind lands here, so a stray letter is reported as a bad number.
        v.kind = Json::Number;
        return number(v.number);
    }
};

} // namespace

const Json& Json::operator[](const std::string& key) const
{
    // One shared Null value makes chained lookups work: a["x"]["y"].text is empty, not an error,
    // when x is absent.
    static const Json none;
    for (const auto& [name, value] : members)
        if (name == key)
            return value;
    return none;
}

bool Json::has(const std::string& key) const
{
    for (const auto& member : members)
        if (member.first == key)
            return true;
    return false;
}

bool parseJson(const std::string& text, Json& out, std::string& error)
{
    Reader reader{text, 0, {}};
    // Clears what an earlier parse left in the same object. After a failure it holds the part read
    // so far.
    out = Json{};
    if (!reader.value(out, 0)) {
        error = reader.error;
        return false;
    }
    reader.space();
    if (reader.at != text.size()) {
        error = "text after the value at offset " + std::to_string(reader.at);
        return false;
    }
    return true;
}
