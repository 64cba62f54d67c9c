// qvfx-render against sox's first-order high-pass (highpass -1), as whole
// commands on ten minutes of 48 kHz audio: mono 16-bit and stereo 24-bit
// noise, made here. A summary of the ratios, all from this one run, follows.
// Without sox on the PATH its runs are skipped and only qvfx-render is timed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program; run() passes it on so that the child gets this
// process's environment.
extern char** environ;

namespace fs = std::filesystem;

namespace {

const fs::path folder = fs::temp_directory_path() / "qvfx-render-bench";

struct Input {
    // Both the stem of the WAV file and the end of the benchmark names, so the goals table in main
    // must repeat it exactly.
    const char* name;
    int channels;
    int subtype;
};
constexpr Input inputs[] = {{"mono16", 1, SF_FORMAT_PCM_16}, {"stereo24", 2, SF_FORMAT_PCM_24}};

// Ten minutes of noise at half scale, the same on every run.
void writeInput(const Input& input)
{
    const fs::path path = folder / (std::string(input.name) + ".wav");
    SF_INFO info{};
    info.channels = input.channels;
    info.samplerate = 48000;
    info.format = SF_FORMAT_WAV | input.subtype;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    // One second of interleaved frames, refilled and written 600 times, so the ten minutes never
    // sit in memory at once.
    std::vector<float> chunk(48000 * static_cast<size_t>(input.channels));
    uint32_t seed = 12345;
    for (int second = 0; second < 600; ++second) {
        for (float& s : chunk) {
            seed = seed * 1664525u + 1013904223u;
            // The top 24 bits, which a float holds exactly, give 0 to just under 2 after the
            // division, so samples lie from -0.5 to just under 0.5: 12582912 gives 1.5, then 0.5,
            // then 0.25.
            s = 0.5f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
        }
        sf_writef_float(file, chunk.data(), 48000);
    }
    sf_close(file);
}

// Runs the command to its end; false when it could not run or failed.
bool run(const std::vector<std::string>& command)
{
    std::vector<char*> argv;
    // The pointers borrow the strings of command, which outlives the child's start; the list must
    // end in a null pointer.
    for (const std::string& a : command)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // The order matters: pid is valid only after a successful spawn, and status only after waitpid
    // has returned that pid. A program that is not found gives false, whether the spawn reports it
    // or the child exits with 127.
    return spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool soxInstalled() { return run({"sox", "--version"}); }

std::vector<std::string> qvfxCommand(const std::string& input)
{
    return {QV_RENDER_TOOL, "--bundle", QV_BUNDLE, "--cutoff", "1000", (folder / (input + ".wav")).string(),
            (folder / (input + "-qvfx.wav")).string()};
}

std::vector<std::string> soxCommand(const std::string& input)
{
    return {"sox", (folder / (input + ".wav")).string(), (folder / (input + "-sox.wav")).string(), "highpass", "-1",
            "1000"};
}

void BM_command(benchmark::State& state, std::vector<std::string> command, bool needsSox)
{
    // Checked before the loop, so that this extra process is not part of the measured time.
    if (needsSox && !soxInstalled()) {
        state.SkipWithError("sox is not installed");
        return;
    }
    for (auto _ : state)
        if (!run(command)) {
            // SkipWithError does not leave the loop by itself, hence the return.
            state.SkipWithError("the command failed");
            return;
        }
}

// Collects the seconds a run of each benchmark took, for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (!run.error_occurred && run.iterations > 0)
                seconds[run.benchmark_name()] = run.GetAdjustedRealTime() / 1000.0;
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    fs::create_directories(folder);
    for (const Input& input : inputs) {
        writeInput(input);
        // Real time is needed because the work happens in a child process, whose CPU time the
        // benchmark's own CPU clock does not count. The input is already written by now, so making
        // it is not timed.
        benchmark::RegisterBenchmark((std::string("qvfx-render/") + input.name).c_str(), BM_command,
                                     qvfxCommand(input.name), false)
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
        benchmark::RegisterBenchmark((std::string("sox/") + input.name).c_str(), BM_command, soxCommand(input.name),
                                     true)
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
    }
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nsox's time over qvfx-render's, from this run:\n");
    const struct {
        const char* input;
        double goal;
    } goals[] = {{"mono16", 2.5}, {"stereo24", 2.0}};
    for (const auto& g : goals) {
        // The library appends the iteration count and the real-time mark to the registered name;
        // changing either setting above means changing these keys too.
        const auto ours = reporter.seconds.find(std::string("qvfx-render/") + g.input + "/iterations:5/real_time");
        const auto sox = reporter.seconds.find(std::string("sox/") + g.input + "/iterations:5/real_time");
        if (ours == reporter.seconds.end() || sox == reporter.seconds.end()) {
            std::printf("  %-9s not measured\n", g.input);
            continue;
        }
        // Above 1 means qvfx-render is faster: 5 s for sox against 2 s gives 2.5, which just meets
        // the mono goal.
        const double ratio = sox->second / ours->second;
        std::printf("  %-9s %.2f s against %.2f s: %.2fx (goal at least %.1fx: %s)\n", g.input, ours->second,
                    sox->second, ratio, g.goal, ratio >= g.goal ? "met" : "missed");
    }
    // Removes the inputs and both tools' outputs, so each run of the program writes its noise
    // anew.
    fs::remove_all(folder);
    benchmark::Shutdown();
    return 0;
}
