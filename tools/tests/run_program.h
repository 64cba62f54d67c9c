// Runs a program as a user runs it, with its stdout and stderr caught.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct RunResult {
    int exitCode = -1; // -1 when it did not exit normally
    std::string out, err;
};

std::string readFile(const std::filesystem::path& path);

// program with args; stdout and stderr go through files in dir. home, when
// given, is the child's HOME.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::filesystem::path& dir, const std::string& home = "");
