/*
 * Forks and executes a program with its stdout and stderr sent to two files in dir, then reads
 * them back once it has ended. startProgram returns a handle while the child runs, and finish must
 * follow to reap it and delete the files. The file names are fixed, so a dir serves one running
 * program at a time.
 */
#include "tools/tests/run_program.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

// A file that cannot be opened yields an empty string. Reading to the end without asking for a
// size also suits /proc files.
std::string readFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

RunningProgram startProgram(const std::string& program, const std::vector<std::string>& args, const fs::path& dir,
                            const ChildSetup& setup)
{
    const fs::path outFile = dir / ".stdout", errFile = dir / ".stderr";
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int ends[2] = {-1, -1};
    if (setup.stdinPipe && pipe(ends) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        // Opened before the change of user and directory, so dir needs to be writable only by the
        // parent's user and may be relative.
        if (!freopen(outFile.c_str(), "w", stdout) || !freopen(errFile.c_str(), "w", stderr))
            _exit(127);
        if (setup.stdinPipe) {
            dup2(ends[0], STDIN_FILENO);
            close(ends[0]);
            // While the child held this write end, its own stdin would never reach end of file.
            close(ends[1]);
        }
        if (!setup.home.empty())
            setenv("HOME", setup.home.c_str(), 1);
        for (const auto& [name, value] : setup.environment)
            setenv(name.c_str(), value.c_str(), 1);
        if (setup.fileSizeLimit > 0) {
            const rlimit limit{static_cast<rlim_t>(setup.fileSizeLimit), static_cast<rlim_t>(setup.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        const rlimit noCore{0, 0}; // a signal's core file would land among the outputs
        setrlimit(RLIMIT_CORE, &noCore);
        // The group goes first: after setuid the process may no longer change it.
        if (setup.asNobody && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(127);
        for (int signal : setup.ignored)
            std::signal(signal, SIG_IGN);
        if (!setup.workingDirectory.empty() && chdir(setup.workingDirectory.c_str()) != 0)
            _exit(127);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails, so a missing program shows up as exitCode 127.
        _exit(127);
    }
    if (setup.stdinPipe)
        close(ends[0]);
    return {pid, ends[1], dir};
}

void RunningProgram::waitUntilReadingStdin() const
{
    const std::string syscall = "/proc/" + std::to_string(pid) + "/syscall";
    for (int tries = 0; tries < 1000; ++tries) {
        // "0 0x0 ...": blocked in read (x86-64 call 0) on descriptor 0.
        if (readFile(syscall).rfind("0 0x0 ", 0) == 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

RunResult RunningProgram::finish()
{
    // Closing first gives a child that reads to end of file its end; waiting first could block
    // forever.
    if (stdinFd >= 0)
        close(stdinFd);
    stdinFd = -1;
    RunResult result;
    int status = 0;
    // The pid check matters because waitpid(-1) would reap any child.
    if (pid > 0 && waitpid(pid, &status, 0) == pid) {
        if (WIFEXITED(status))
            result.exitCode = WEXITSTATUS(status);
        if (WIFSIGNALED(status))
            result.signal = WTERMSIG(status);
    }
    result.out = readFile(dir / ".stdout");
    result.err = readFile(dir / ".stderr");
    fs::remove(dir / ".stdout");
    fs::remove(dir / ".stderr");
    return result;
}

RunResult runProgram(const std::string& program, const std::vector<std::string>& args, const fs::path& dir,
                     const std::string& home)
{
    ChildSetup setup;
    setup.home = home;
    return startProgram(program, args, dir, setup).finish();
}
