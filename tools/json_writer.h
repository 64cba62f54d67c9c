// A small pretty-printing JSON writer for the tools' reports: objects,
// arrays, strings, numbers and booleans, indented by two spaces.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class JsonWriter {
public:
    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }

    // The next value inside an object belongs to this key.
    void key(std::string_view name);

    void string(std::string_view text);
    void integer(int64_t value);
    // Non-finite values have no JSON form: written as null.
    void number(double value);
    void boolean(bool value);

    const std::string& text() const { return out_; }

private:
    void open(char bracket);
    void close(char bracket);
    void beforeValue();
    void newline();
    void appendEscaped(std::string_view text);

    std::string out_;
    std::vector<bool> hasItems_; // one entry per open object or array
    bool afterKey_ = false;
};
