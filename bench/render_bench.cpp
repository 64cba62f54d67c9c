// qvfx-render against sox's first-order high-pass (highpass -1 1000) and
// ffmpeg's (highpass=f=1000:p=1), as whole commands, run in turn in each
// round so that the ratios hold when the machine's speed drifts:
// - ten minutes of 48 kHz noise, mono 16-bit and stereo 24-bit, each output
//   existing beforehand, qvfx-render's durability on; beside them the floor
//   of a durable write of that output (copy, flush, rename over the old file,
//   flush the folder), done here;
// - 200 files of 5 s stereo 16-bit: qvfx-render and sox one call a file
//   through xargs -P (one a core), and qvfx-render's single call (-o).
// A table of medians and of the median pairwise ratios, with the goals,
// follows. A command that is not installed is left out, and said to be.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves this declaration to the program; run() passes it on so that the child gets this
// process's environment.
extern char** environ;

namespace fs = std::filesystem;

namespace {

const fs::path folder = fs::temp_directory_path() / "qvfx-render-bench";
constexpr int rounds = 5;
constexpr int manyFiles = 200;

using Command = std::vector<std::string>;

// Runs the command to its end; false when it could not run or failed.
bool run(const Command& command)
{
    std::vector<char*> argv;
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
    return spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool installed(const char* program)
{
    return run({"sh", "-c", std::string("command -v ") + program});
}

// Noise at half scale, the same on every run.
void writeNoise(const fs::path& path, int channels, int subtype, int seconds)
{
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = 48000;
    info.format = SF_FORMAT_WAV | subtype;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    std::vector<float> chunk(48000 * static_cast<size_t>(channels));
    uint32_t seed = 12345;
    for (int second = 0; second < seconds; ++second) {
        for (float& s : chunk) {
            seed = seed * 1664525u + 1013904223u;
            s = 0.5f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
        }
        sf_writef_float(file, chunk.data(), 48000);
    }
    sf_close(file);
}

bool flush(const fs::path& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool flushed = fd >= 0 && fsync(fd) == 0;
    if (fd >= 0)
        close(fd);
    return flushed;
}

// The floor of a durable write of `from`'s bytes over `to`: copied, flushed,
// renamed over the old file, the folder flushed.
bool durableCopy(const fs::path& from, const fs::path& to)
{
    const fs::path temporary = to.string() + ".copy";
    std::error_code error;
    return fs::copy_file(from, temporary, fs::copy_options::overwrite_existing, error) && flush(temporary) &&
           std::rename(temporary.c_str(), to.c_str()) == 0 && flush(to.parent_path());
}

struct Contender {
    std::string name;
    std::function<bool()> run;
};

// Each round runs every contender once, in turn; the seconds of each, by name.
std::map<std::string, std::vector<double>> rounds_(const std::vector<Contender>& contenders)
{
    std::map<std::string, std::vector<double>> seconds;
    for (const Contender& c : contenders) // a warm-up, not counted
        c.run();
    for (int round = 0; round < rounds; ++round)
        for (const Contender& c : contenders) {
            const auto start = std::chrono::steady_clock::now();
            const bool ok = c.run();
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            if (!ok) {
                std::fprintf(stderr, "%s failed\n", c.name.c_str());
                std::exit(1);
            }
            seconds[c.name].push_back(took.count());
        }
    return seconds;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The median of the round-by-round ratios of b's time over a's.
double pairedRatio(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        ratios.push_back(b[i] / a[i]);
    return median(ratios);
}

// The other's time is to be at least `least` times the base's.
struct Goal {
    std::string base, other;
    double least;
};

struct Job {
    std::string name;
    std::vector<Contender> contenders;
    std::vector<Goal> goals;
};

std::vector<Job> jobs;
std::map<std::string, std::map<std::string, std::vector<double>>> measured; // by job

void BM_job(benchmark::State& state, const Job* job)
{
    for (auto _ : state) {
        const auto seconds = rounds_(job->contenders);
        measured[job->name] = seconds;
        state.SetIterationTime(median(seconds.at("qvfx-render")));
        for (const auto& [name, times] : seconds)
            state.counters[name + " s"] = median(times);
    }
}

std::string path(const std::string& name) { return (folder / name).string(); }

Job singleFile(const std::string& name, int channels, int subtype, const char* ffmpegCodec)
{
    writeNoise(folder / (name + ".wav"), channels, subtype, 600);
    const std::string in = path(name + ".wav");
    Job job{name, {}, {{"qvfx-render", "sox", 4.0}, {"qvfx-render", "ffmpeg", 1.5}}};
    if (name == "stereo24")
        job.goals = {{"qvfx-render", "sox", 2.5}, {"qvfx-render", "ffmpeg", 3.5}};
    job.contenders.push_back(
        {"qvfx-render", [=] { return run({QV_RENDER_TOOL, "-q", "--bundle", QV_BUNDLE, in, path(name + "-qvfx.wav")}); }});
    if (installed("sox"))
        job.contenders.push_back(
            {"sox", [=] { return run({"sox", in, path(name + "-sox.wav"), "highpass", "-1", "1000"}); }});
    if (installed("ffmpeg"))
        job.contenders.push_back({"ffmpeg", [=] {
                                      return run({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", in, "-af",
                                                  "highpass=f=1000:p=1", "-c:a", ffmpegCodec, path(name + "-ff.wav")});
                                  }});
    job.contenders.push_back({"durable copy", [=] { return durableCopy(in, folder / (name + "-copy.wav")); }});
    return job;
}

Job manySmallFiles()
{
    const fs::path in = folder / "many", out = folder / "many-out";
    fs::create_directories(in);
    fs::create_directories(out);
    std::string list;
    std::vector<std::string> names;
    for (int i = 0; i < manyFiles; ++i) {
        const std::string name = "take" + std::to_string(i) + ".wav";
        writeNoise(in / name, 2, SF_FORMAT_PCM_16, 5);
        names.push_back((in / name).string());
        list += name + "\n";
    }
    FILE* file = std::fopen((folder / "many.txt").c_str(), "w");
    std::fputs(list.c_str(), file);
    std::fclose(file);
    const std::string cores = std::to_string(std::max(1u, std::thread::hardware_concurrency()));
    // One call a file, as a script drives a tool: xargs -P, one a core.
    auto xargs = [=](const std::string& command) {
        return run({"sh", "-c", "cd '" + in.string() + "' && xargs -P " + cores + " -I{} " + command + " < '" +
                                    (folder / "many.txt").string() + "'"});
    };
    Job job{"200 files",
            {},
            {{"qvfx-render", "qvfx-render, one call a file", 1.0},
             {"qvfx-render", "sox, one call a file", 1.0},
             {"qvfx-render, one call a file", "sox, one call a file", 1.0}}};
    Command batch = {QV_RENDER_TOOL, "-q", "--bundle", QV_BUNDLE, "-o", out.string()};
    batch.insert(batch.end(), names.begin(), names.end());
    job.contenders.push_back({"qvfx-render", [=] { return run(batch); }});
    job.contenders.push_back({"qvfx-render, one call a file", [=] {
                                  return xargs(std::string(QV_RENDER_TOOL) + " -q --bundle " + QV_BUNDLE + " {} '" +
                                               out.string() + "/{}'");
                              }});
    if (installed("sox"))
        job.contenders.push_back({"sox, one call a file", [=] {
                                      return xargs("sox {} '" + out.string() + "/sox-{}' highpass -1 1000");
                                  }});
    return job;
}

void printSummary()
{
    std::printf("\nMedians of %d rounds, each command in turn; a ratio is the median of each round's ratio:\n",
                rounds);
    for (const Job& job : jobs) {
        const auto found = measured.find(job.name);
        if (found == measured.end())
            continue;
        const auto& seconds = found->second;
        std::printf("\n%s\n", job.name.c_str());
        for (const auto& [name, times] : seconds)
            std::printf("  %-30s %.3f s\n", name.c_str(), median(times));
        if (const auto copy = seconds.find("durable copy"); copy != seconds.end())
            std::printf("  qvfx-render takes %.2fx the floor of a durable write (the durable copy)\n",
                        pairedRatio(copy->second, seconds.at("qvfx-render")));
        for (const Goal& goal : job.goals) {
            if (seconds.count(goal.base) == 0 || seconds.count(goal.other) == 0) {
                std::printf("  %s against %s: not measured (not installed)\n", goal.other.c_str(), goal.base.c_str());
                continue;
            }
            const double ratio = pairedRatio(seconds.at(goal.base), seconds.at(goal.other));
            std::printf("  %s takes %.2fx the time of %s (goal at least %.1fx: %s)\n", goal.other.c_str(), ratio,
                        goal.base.c_str(), goal.least, ratio >= goal.least ? "met" : "missed");
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    fs::create_directories(folder);
    jobs = {singleFile("mono16", 1, SF_FORMAT_PCM_16, "pcm_s16le"), singleFile("stereo24", 2, SF_FORMAT_PCM_24, "pcm_s24le"),
            manySmallFiles()};
    for (const Job& job : jobs)
        benchmark::RegisterBenchmark(("render/" + job.name).c_str(), BM_job, &job)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1);
    benchmark::RunSpecifiedBenchmarks();
    printSummary();
    fs::remove_all(folder);
    benchmark::Shutdown();
    return 0;
}
