// What qvfx-render tells on standard error: one line each.
#pragma once

#include <cstdio>
#include <string>

// An error; the exit status 1 to return.
inline int fail(const std::string& message)
{
    std::fprintf(stderr, "qvfx-render: %s\n", message.c_str());
    return 1;
}

// What a render cannot do as asked: said, and the render goes on.
inline void warn(const std::string& message)
{
    std::fprintf(stderr, "qvfx-render: warning: %s\n", message.c_str());
}
