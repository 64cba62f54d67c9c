// A strict little JSON reader for the tests: the whole text must be one
// valid JSON value (RFC 8259), or parsing fails.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

struct Json {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members; // in file order

    // The member's value, or a Null value when there is none.
    const Json& operator[](const std::string& key) const;
    bool has(const std::string& key) const;
};

// False with a reason (and the offset) when the text is not valid JSON.
bool parseJson(const std::string& text, Json& out, std::string& error);
