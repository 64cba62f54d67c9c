// qvfx-render: filters audio files through the qvfx_hipass plug-in, in any
// format it loads (tools/render/filter_host.h), loaded from its bundle and
// driven through its function tables as a host drives it. See helpText()
// for the command line.
//
// Cutoff automation travels the way a host sends it: every point goes into
// the changes of the block its sample falls in, at its offset in that block. The plug-in applies a point at offset 0 before the block and the
// last later point of a block after it, that is from the next block on, and
// glides to each new cutoff with a 5 ms time constant (an octave settles in
// about 30 ms). Before the first point the cutoff is that point's value, as
// automation lanes hold it: it goes at offset 0 of the first block, which the
// plug-in takes at once, with no glide, right after activation.
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/render/automation.h"
#include "tools/render/checked_sink.h"
#include "tools/bundle_path.h"
#include "tools/bundle_search.h"
#include "tools/render/demo_signal.h"
#include "tools/render/filter_host.h"
#include "tools/module_description.h"
#include "tools/render/options.h"
#include "tools/render/output_file.h"
#include "tools/render/output_format.h"
#include "tools/render/pipe_input.h"
#include "tools/render/progress.h"
#include "tools/render/render_pipeline.h"
#include "tools/render/response.h"
#include "tools/render/sample_writer.h"
#include "tools/render/stated_length.h"
#include "tools/render/write_all.h"
#include "shared/plugin_description.h"

namespace {

constexpr int maxChannels = 256;
constexpr int usageError = 2;

int fail(const std::string& message)
{
    std::fprintf(stderr, "qvfx-render: %s\n", message.c_str());
    return 1;
}

void warn(const std::string& message) { std::fprintf(stderr, "qvfx-render: warning: %s\n", message.c_str()); }

// What was done, unless --quiet.
void say(const RenderOptions& options, const std::string& message)
{
    if (!options.quiet)
        std::fprintf(stderr, "qvfx-render: %s\n", message.c_str());
}

std::string secondsText(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

// The most an automation file may hold: far more than any automation, and a
// bound for a device or pipe that never ends (/dev/zero).
constexpr size_t automationBytesMost = 64 << 20;

// The whole file, each read checked: a read error is an error, wherever it
// comes, never a shorter file.
bool readTextFile(const std::string& path, std::string& text, std::string& error)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0) {
        error = path + ": " + std::strerror(errno);
        if (fd >= 0)
            close(fd);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        close(fd);
        error = path + ": is a directory";
        return false;
    }
    text.clear();
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = "cannot read " + path + ": " + std::strerror(errno);
            break;
        }
        if (n == 0) {
            close(fd);
            return true;
        }
        if (text.size() + static_cast<size_t>(n) > automationBytesMost) {
            error = path + ": more than 64 MiB, no automation file (lines of \"time_seconds cutoff_hz\")";
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return false;
}

// The input's trouble in one line, checked before libsndfile gets it.
bool checkInputFile(const std::string& path, std::string& error)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        error = path + ": is a directory, not an audio file";
        return false;
    }
    if (access(path.c_str(), R_OK) != 0) {
        error = path + ": cannot read: " + std::strerror(errno);
        return false;
    }
    return true;
}

// The bytes a frame of the input takes as stored, or 0 where its samples
// have no fixed size (compressed types).
uint32_t bytesPerFrame(const SF_INFO& info)
{
    uint32_t bytes = 0;
    switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW: bytes = 1; break;
    case SF_FORMAT_PCM_16: bytes = 2; break;
    case SF_FORMAT_PCM_24: bytes = 3; break;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT: bytes = 4; break;
    case SF_FORMAT_DOUBLE: bytes = 8; break;
    default: break;
    }
    return bytes * static_cast<uint32_t>(info.channels);
}

// The first bytes of a file the tool reads by name or from standard input,
// from where libsndfile starts to read it.
std::vector<unsigned char> headOf(int fd)
{
    std::vector<unsigned char> head(statedLengthHeadBytes);
    const off_t at = lseek(fd, 0, SEEK_CUR);
    const ssize_t got = at < 0 ? -1 : pread(fd, head.data(), head.size(), at);
    head.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return head;
}

struct RenderJob {
    int channels;
    double sampleRate;
    sf_count_t frames;
    int format; // libsndfile format of the output
    ReadFrames read;
};

// Runs the job through one instance per channel into the output, which is
// left for the caller to commit (or discard).
bool render(FilterHost& host, const RenderJob& job, const RenderOptions& options,
            const std::vector<SamplePoint>& automation, const OutputTarget& target, OutputFile& output,
            RenderReport& report, std::string& error)
{
    const double startCutoff = automation.empty() ? options.cutoffHz : automation.front().cutoffHz;
    if (!host.start(job.channels, job.sampleRate, options.blockSize, startCutoff, error))
        return false;
    // Converted here, on the thread that loaded the plug-in: a VST 3 host asks
    // the controller, whose calls are the control thread's.
    std::vector<SamplePoint> points = automation;
    for (SamplePoint& p : points)
        p.normalized = host.normalized(p.cutoffHz);

    if (!output.open(target, error))
        return false;
    SF_INFO outInfo{};
    outInfo.samplerate = static_cast<int>(job.sampleRate);
    outInfo.channels = job.channels;
    outInfo.format = job.format;
    CheckedSink sink;
    SNDFILE* out = sink.open(output.descriptor(), target.stream, &outInfo, error);
    if (out == nullptr) {
        error = "cannot write " + target.given + (error.empty() ? "" : ": " + error);
        return false;
    }
    sf_command(out, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // A float WAV's or AIFF's PEAK chunk carries the time of writing: left
    // out, so that the same render gives the same bytes.
    sf_command(out, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);

    // --quiet: a minimum no job reaches.
    Progress progress(job.frames, options.quiet ? INT64_MAX : static_cast<int64_t>(10 * job.sampleRate));
    SampleWriter writer(out, job.channels, sampleRouteOf(job.format & SF_FORMAT_SUBMASK));
    const PipelineJob pipeline{job.channels, options.blockSize, &points, job.read,
                               [&](const float* const* channels, int64_t count) {
                                   if (writer.write(channels, count))
                                       return true;
                                   std::string reason = sink.failureSoFar();
                                   if (reason.empty())
                                       reason = libraryReason(out);
                                   error = "cannot write " + target.given + (reason.empty() ? "" : ": " + reason);
                                   return false;
                               },
                               [&](int64_t done) { progress.update(done); }};
    bool ok = runPipeline(host, pipeline, error);
    report = writer.report();
    progress.finish();
    std::string failure;
    if ((sf_close(out) != 0 || !sink.finish(failure)) && ok) {
        error = "cannot write " + target.given + (failure.empty() ? "" : ": " + failure);
        ok = false;
    }
    return ok;
}

bool loadAutomation(const RenderOptions& options, double sampleRate, std::vector<SamplePoint>& points,
                    std::string& error)
{
    if (options.automationFile.empty())
        return true;
    std::string text;
    std::vector<AutomationPoint> parsed;
    if (!readTextFile(options.automationFile, text, error))
        return false;
    if (!parseAutomation(text, parsed, error)) {
        error = options.automationFile + ": " + error;
        return false;
    }
    points = pointsAtSamples(parsed, sampleRate);
    return true;
}

std::string describeCutoff(const RenderOptions& options)
{
    if (!options.automationFile.empty())
        return "with the cutoff automation of " + options.automationFile;
    char text[64];
    std::snprintf(text, sizeof text, "at %.2f Hz", options.cutoffHz);
    return text;
}

std::string hzText(double hz)
{
    char text[32];
    std::snprintf(text, sizeof text, hz >= 10 ? "%.0f Hz" : "%.3g Hz", hz);
    return text;
}

// What the plug-in does with a cutoff it cannot reach at the rate: the
// response there is that of its highest usable cutoff.
void warnIfAboveNyquist(double cutoffHz, double sampleRate, const std::string& of)
{
    if (cutoffHz >= sampleRate / 2)
        warn("a cutoff of " + hzText(cutoffHz) + " is at or above the Nyquist frequency" + of + " (" +
             hzText(sampleRate / 2) + "): the filter acts there at its highest usable cutoff, with its prewarping "
             "held just below the Nyquist frequency");
}

// The output as the summary line names it.
std::string outputName(const OutputTarget& target)
{
    return target.descriptor == STDOUT_FILENO ? "standard output" : target.given;
}

// What a render is told that it cannot do as asked: said, and the render goes on.
void warnAboutCutoffs(const RenderOptions& options, const std::vector<SamplePoint>& automation, double sampleRate,
                      sf_count_t frames, const std::string& inputName)
{
    double highest = automation.empty() ? options.cutoffHz : 0;
    for (const SamplePoint& p : automation)
        highest = std::max(highest, p.cutoffHz);
    warnIfAboveNyquist(highest, sampleRate, " of " + inputName);
    for (const SamplePoint& p : automation)
        if (p.sample >= frames) {
            warn(options.automationFile + ": line " + std::to_string(p.line) + " lies past the end of " + inputName +
                 " (" + secondsText(static_cast<double>(frames) / sampleRate) +
                 "): it and the points after it change nothing");
            break;
        }
}

void warnAboutOutput(const RenderReport& report, int format, const OutputTarget& target)
{
    if (report.nonFinite > 0)
        warn(std::to_string(report.nonFinite) + " samples were not finite numbers (NaN or infinite input, or input "
             "near 1e38 that overflows in the filter) and were written to " + target.given + " as 0");
    if (report.clipped == 0)
        return;
    char peak[64];
    std::snprintf(peak, sizeof peak, "%.3f (%+.1f dBFS)", static_cast<double>(report.peak),
                  20 * std::log10(static_cast<double>(report.peak)));
    if (sampleRouteOf(format & SF_FORMAT_SUBMASK).coded)
        warn(std::to_string(report.clipped) + " samples beyond +-1000 (+60 dBFS) were held there for the coder of " +
             target.given + ", the peak " + peak);
    else
        warn(std::to_string(report.clipped) + " samples clipped in " + target.given + ", the peak " + peak +
             ": its sample format ends at full scale; float samples (-e float, in WAV, AIFF, CAF, W64 or RF64) do "
             "not clip");
}

// inputRate: the input's sample rate, for a --response in the same call;
// summary: the line that says what was done, once the output is committed.
int renderInputFile(FilterHost& host, const RenderOptions& options, const OutputTarget& target, OutputFile& output,
                    double& inputRate, std::string& summary)
{
    std::string error;
    const bool fromStandardInput = options.input == "-";
    const std::string inputName = fromStandardInput ? "standard input" : options.input;
    if (!fromStandardInput && !checkInputFile(options.input, error))
        return fail(error);
    SF_INFO info{};
    SNDFILE* in = nullptr;
    // Standard input and a named pipe (a FLAC through mkfifo, say), unless
    // standard input is a file; declared before the reader, which it outlives.
    PipeInput pipeInput;
    struct stat node {};
    const bool fromPipe = fromStandardInput ? lseek(STDIN_FILENO, 0, SEEK_CUR) < 0
                                            : stat(options.input.c_str(), &node) == 0 && S_ISFIFO(node.st_mode);
    std::vector<unsigned char> head;
    if (fromStandardInput && !fromPipe) {
        head = headOf(STDIN_FILENO);
        in = sf_open_fd(dup(STDIN_FILENO), SFM_READ, &info, SF_TRUE);
    } else if (fromPipe) {
        const int source = fromStandardInput ? STDIN_FILENO : open(options.input.c_str(), O_RDONLY | O_CLOEXEC);
        const int fd = source < 0 ? -1 : pipeInput.open(source, !fromStandardInput, inputName, error);
        if (source < 0)
            error = "cannot read " + inputName + ": " + std::strerror(errno);
        if (fd < 0)
            return fail(error);
        head = pipeInput.head();
        in = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
    } else {
        if (const int fd = open(options.input.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
            head = headOf(fd);
            close(fd);
        }
        in = sf_open(options.input.c_str(), SFM_READ, &info);
    }
    if (in == nullptr) {
        const std::string reason = libraryReason(nullptr);
        return fail(inputName + ": not an audio file qvfx-render can read" + (reason.empty() ? "" : " (" + reason + ")"));
    }
    struct Closer {
        SNDFILE* file;
        ~Closer() { sf_close(file); }
    } closer{in};
    if (info.channels < 1 || info.channels > maxChannels || info.samplerate < 1)
        return fail(inputName + ": unsupported channel count or sample rate");
    inputRate = info.samplerate;
    std::vector<SamplePoint> automation;
    if (!loadAutomation(options, info.samplerate, automation, error))
        return fail(error);
    int format = 0;
    std::vector<int> requested;
    if (!requestedSubtypes(options.bits, options.encoding, requested, error, info.format & SF_FORMAT_SUBMASK))
        return fail(error);
    if (!chooseOutputFormat(options.type, target.given, target.stream, info.format, requested, info.channels,
                            info.samplerate, format, error))
        return fail(error);
    warnAboutCutoffs(options, automation, info.samplerate, info.frames, inputName);
    // A read that fails (a failing disk, a lost network mount) is an error,
    // not the end of the file: libsndfile tells the two apart.
    std::string readFailure;
    const RenderJob job{info.channels, static_cast<double>(info.samplerate), pipeInput.streamed() ? 0 : info.frames, format,
                        [in, &readFailure, &pipeInput](float* data, sf_count_t frames) {
                            const sf_count_t n = sf_readf_float(in, data, frames);
                            if (n < frames && sf_error(in) != SF_ERR_NO_ERROR) {
                                readFailure = libraryReason(in);
                                if (readFailure.empty())
                                    readFailure = "a read failed";
                                return sf_count_t{-1};
                            }
                            // A pipe read straight through ends early when its source fails.
                            if (n < frames && pipeInput.streamed() && !(readFailure = pipeInput.failure()).empty())
                                return sf_count_t{-1};
                            return n;
                        }};
    RenderReport report;
    if (!render(host, job, options, automation, target, output, report, error))
        return fail(readFailure.empty() ? error : "cannot read " + inputName + ": " + readFailure);
    // What the header promised, from a file or a pipe alike.
    const StatedLength stated = statedLength(head.data(), head.size(), bytesPerFrame(info));
    if (stated.stated && static_cast<uint64_t>(report.frames) < stated.frames)
        warn(inputName + " is shorter than its header says (a truncated file?): " + std::to_string(report.frames) +
             " of " + std::to_string(stated.frames) + " frames found and filtered");
    warnAboutOutput(report, format, target);
    char line[512];
    std::snprintf(line, sizeof line, "filtered %s (%.2f s, %d channel%s, %d Hz) %s into %s", inputName.c_str(),
                  static_cast<double>(report.frames) / info.samplerate, info.channels, info.channels == 1 ? "" : "s",
                  info.samplerate, describeCutoff(options).c_str(), outputName(target).c_str());
    summary = line;
    return 0;
}

int renderDemo(FilterHost& host, const RenderOptions& options, const OutputTarget& target, OutputFile& output,
               std::string& summary)
{
    std::string error;
    std::vector<SamplePoint> automation;
    if (!loadAutomation(options, options.sampleRate, automation, error))
        return fail(error);
    const std::vector<float> signal = demoSignal(options.sampleRate);
    constexpr int demoFormat = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    int format = 0;
    std::vector<int> requested;
    if (!requestedSubtypes(options.bits, options.encoding, requested, error, demoFormat & SF_FORMAT_SUBMASK))
        return fail(error);
    if (!chooseOutputFormat(options.type, target.given, target.stream, demoFormat, requested, 1,
                            static_cast<int>(options.sampleRate), format, error))
        return fail(error);
    warnAboutCutoffs(options, automation, options.sampleRate, static_cast<sf_count_t>(signal.size()), "the demo signal");
    size_t position = 0;
    const RenderJob job{1, options.sampleRate, static_cast<sf_count_t>(signal.size()), format,
                        [&](float* data, sf_count_t frames) {
                            const size_t count = std::min(signal.size() - position, static_cast<size_t>(frames));
                            std::copy_n(signal.data() + position, count, data);
                            position += count;
                            return static_cast<sf_count_t>(count);
                        }};
    RenderReport report;
    if (!render(host, job, options, automation, target, output, report, error))
        return fail(error);
    warnAboutOutput(report, format, target);
    char line[512];
    std::snprintf(line, sizeof line, "filtered the demo signal (%s; %.2f s at %.0f Hz) %s into %s",
                  demoContents(options.sampleRate).c_str(), static_cast<double>(signal.size()) / options.sampleRate,
                  options.sampleRate, describeCutoff(options).c_str(), outputName(target).c_str());
    summary = line;
    return 0;
}

// The plot written into `plot`, for the caller to commit; summary and
// points: what is printed once it is in place.
int writeResponse(const std::string& bundle, const RenderOptions& options, double sampleRate, const OutputTarget& target,
                  OutputFile& plot, std::string& summary, std::string& points)
{
    // An instance of its own, so that a render in the same call starts afresh.
    std::string error;
    Response response;
    warnIfAboveNyquist(options.cutoffHz, sampleRate, "");
    std::unique_ptr<FilterHost> host = loadFilterHost(bundle, error);
    if (host == nullptr || !host->start(1, sampleRate, options.blockSize, options.cutoffHz, error) ||
        !measureResponse(*host, sampleRate, options.cutoffHz, options.blockSize, response, error))
        return fail(error);
    const std::string svg = responseSvg(response, options.cutoffHz, sampleRate);
    if (!plot.open(target, error))
        return fail(error);
    if (!writeAll(plot.descriptor(), svg.data(), svg.size()))
        return fail("cannot write " + target.given + ": " + std::strerror(errno));
    if (options.printPoints) {
        points = "# frequency_hz measured_db ideal_digital_db analogue_db\n";
        for (const ResponsePoint& p : response.points) {
            char line[160];
            std::snprintf(line, sizeof line, "%.6f %.6f %.6f %.6f\n", p.frequencyHz, p.gainDb, p.idealDb, p.analogDb);
            points += line;
        }
    }
    char where[64];
    if (std::isfinite(response.minus3dBHz))
        std::snprintf(where, sizeof where, "-3 dB at %.2f Hz", response.minus3dBHz);
    else
        std::snprintf(where, sizeof where, "the -3 dB point lies outside the band measured");
    char line[512];
    std::snprintf(line, sizeof line, "measured the response at %.2f Hz, %.0f Hz (%s) into %s", options.cutoffHz,
                  sampleRate, where, target.given.c_str());
    summary = line;
    return 0;
}

int printInfo(FilterHost& host, const std::string& bundle)
{
    std::string json, error;
    if (!host.describe(json, error))
        return fail(bundle + ": " + error);
    std::fputs(json.c_str(), stdout);
    return 0;
}

// The tool's version, then the plug-in's, as the module reports it; without
// a plug-in to load, the tool's alone and a note that says why.
int printVersion(const RenderOptions& options)
{
    std::printf("qvfx-render %s\n", productVersion);
    std::string bundle = options.bundle, error, module;
    std::unique_ptr<FilterHost> host;
    if ((bundle.empty() && !findDefaultBundle(bundle, error)) || (host = loadFilterHost(bundle, error)) == nullptr ||
        !host->identify(module, error)) {
        std::fflush(stdout);
        std::fprintf(stderr, "qvfx-render: note: no plug-in found to report: %s\n", error.c_str());
        return 0;
    }
    std::printf("%s (%s)\n", module.c_str(), bundle.c_str());
    return 0;
}

// What went to standard output must have got there, or the call fails, as
// coreutils' do (into /dev/full, or with standard output closed).
int finishStandardOutput(int status)
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return status;
    const int why = errno;
    return fail(std::string("cannot write standard output: ") + std::strerror(why));
}

} // namespace

int main(int argc, char** argv)
{
    // A file-size limit (ulimit -f) makes a write fail with EFBIG, reported
    // like a full disk, instead of killing the tool mid-file.
    std::signal(SIGXFSZ, SIG_IGN);
    watchInterrupts();
    if (argc <= 1) {
        std::fputs(usageLines().c_str(), stderr);
        std::fputs("Try qvfx-render --help for more.\n", stderr);
        return usageError;
    }
    RenderOptions options;
    std::string error;
    if (!parseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "qvfx-render: %s (see qvfx-render --help)\n", error.c_str());
        return usageError;
    }
    if (options.help) {
        std::fputs(helpText().c_str(), stdout);
        return finishStandardOutput(0);
    }
    if (std::vector<int> requested; !requestedSubtypes(options.bits, options.encoding, requested, error)) {
        std::fprintf(stderr, "qvfx-render: %s (see qvfx-render --help)\n", error.c_str());
        return usageError;
    }
    if (!options.type.empty() && containerNamed(options.type) == 0) {
        std::fprintf(stderr, "qvfx-render: unknown --type %s: give one of %s\n", options.type.c_str(),
                     containerNames().c_str());
        return usageError;
    }
    // An extension names the type; one the tool does not write is no guess at WAV.
    if (const std::string extension = extensionOf(options.output);
        options.type.empty() && options.output != "-" && !extension.empty() && containerNamed(extension) == 0) {
        std::fprintf(stderr, "qvfx-render: %s: qvfx-render writes no .%s files; give the output one of the "
                     "extensions %s, or name its type with --type\n", options.output.c_str(), extension.c_str(),
                     containerNames().c_str());
        return usageError;
    }
    // MP3 and Ogg code their samples: there is no size or encoding to give.
    if (const std::string named = options.type.empty() ? extensionOf(options.output) : options.type;
        (options.bits != 0 || !options.encoding.empty()) && codesItsSamples(containerNamed(named))) {
        std::fprintf(stderr, "qvfx-render: %s takes no -b or -e: its samples are coded, not stored at a size; "
                     "leave them out (see qvfx-render --help)\n", named == "mp3" ? "MP3" : "Ogg");
        return usageError;
    }
    if (options.version)
        return finishStandardOutput(printVersion(options));
    // Every output is checked before anything is loaded or written.
    OutputTarget audioTarget, responseTarget;
    if (!options.output.empty() && !resolveOutput(options.output, options.input, audioTarget, error))
        return fail(error);
    if (!options.responseSvg.empty() && !resolveOutput(options.responseSvg, options.input, responseTarget, error))
        return fail(error);
    // Every file the call reads or writes is a file of its own.
    if (!options.output.empty() && !options.responseSvg.empty() && sameDestination(audioTarget, responseTarget))
        return fail("the audio output and the --response plot are one file (" + options.output + ", " +
                    options.responseSvg + "); give each its own");
    for (const OutputTarget* target : {&audioTarget, &responseTarget})
        if (!options.automationFile.empty() && !target->given.empty() && readsOutput(options.automationFile, *target))
            return fail("the automation file " + options.automationFile + " is also an output (" + target->given +
                        "); write the output elsewhere");
    std::string bundle = options.bundle;
    if (bundle.empty() && !findDefaultBundle(bundle, error))
        return fail(error);
    std::unique_ptr<FilterHost> host = loadFilterHost(bundle, error);
    if (host == nullptr)
        return fail(error);
    if (options.info)
        return finishStandardOutput(printInfo(*host, bundle));
    // Both outputs are written, then put in place: a failure before that
    // leaves both old files; only the second's placing can fail after the
    // first's, and then the message says so.
    double responseRate = options.sampleRate; // with an input file, the input's
    OutputFile audio, plot;
    std::string audioSummary, plotSummary, points;
    if (!options.input.empty()) {
        if (const int result = renderInputFile(*host, options, audioTarget, audio, responseRate, audioSummary); result != 0)
            return result;
    } else if (options.demo) {
        if (const int result = renderDemo(*host, options, audioTarget, audio, audioSummary); result != 0)
            return result;
    }
    if (!options.responseSvg.empty()) {
        if (const int result = writeResponse(bundle, options, responseRate, responseTarget, plot, plotSummary, points);
            result != 0)
            return result;
    }
    if (!audioSummary.empty()) {
        if (!audio.commit(error))
            return fail(error);
        say(options, audioSummary);
    }
    if (!plotSummary.empty()) {
        if (!plot.commit(error))
            return fail(audioSummary.empty() ? error : "the audio output " + options.output + " is written, but " + error);
        std::fputs(points.c_str(), stdout);
        say(options, plotSummary);
        return finishStandardOutput(0);
    }
    return 0;
}
