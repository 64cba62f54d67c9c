// Runs a program as a user runs it, with its stdout and stderr caught.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

struct RunResult {
    int exitCode = -1; // -1 when it did not exit normally
    int signal = 0;    // the signal that ended it, if one did
    std::string out, err;
};

// What the child starts with besides its arguments.
struct ChildSetup {
    std::string home;             // HOME, when given
    long long fileSizeLimit = 0;  // bytes a file may grow to (ulimit -f), when given
    std::vector<int> ignored;     // signals ignored from the start, as nohup does
    bool stdinPipe = false;       // standard input a pipe the test writes
    bool asNobody = false;        // run by an ordinary user (nobody) when the test runs as root
    std::vector<std::pair<std::string, std::string>> environment; // set besides the test's own
    std::string workingDirectory; // the child's, when given
};

std::string readFile(const std::filesystem::path& path);

// program with args; stdout and stderr go through files in dir. home, when
// given, is the child's HOME.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::filesystem::path& dir, const std::string& home = "");

// The same, started and left running: write to stdinFd (with stdinPipe), send
// it signals, then finish.
struct RunningProgram {
    pid_t pid = -1;
    int stdinFd = -1;
    std::filesystem::path dir;

    // Waits until it blocks reading its standard input (at most 10 s).
    void waitUntilReadingStdin() const;
    // Closes its standard input, waits for it and collects the output.
    RunResult finish();
};

RunningProgram startProgram(const std::string& program, const std::vector<std::string>& args,
                            const std::filesystem::path& dir, const ChildSetup& setup);
