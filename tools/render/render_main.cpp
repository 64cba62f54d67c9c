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
#include "tools/render/batch.h"
#include "tools/bundle_path.h"
#include "tools/bundle_search.h"
#include "tools/render/demo_signal.h"
#include "tools/render/filter_host.h"
#include "tools/module_description.h"
#include "tools/render/options.h"
#include "tools/render/output_file.h"
#include "tools/render/output_format.h"
#include "tools/render/input_file.h"
#include "tools/render/messages.h"
#include "tools/render/render_job.h"
#include "tools/render/response.h"
#include "tools/render/shown_name.h"
#include "tools/render/temporary_files.h"
#include "tools/render/write_all.h"
#include "shared/plugin_description.h"

namespace {

constexpr int usageError = 2;

// What was done, unless --quiet.
void say(const RenderOptions& options, const std::string& message)
{
    if (!options.quiet)
        std::fprintf(stderr, "qvfx-render: %s\n", message.c_str());
}

bool loadAutomation(const RenderOptions& options, double sampleRate, std::vector<SamplePoint>& points,
                    std::string& error)
{
    if (options.automationFile.empty())
        return true;
    std::vector<AutomationPoint> parsed;
    if (!readAutomation(options.automationFile, parsed, error))
        return false;
    points = pointsAtSamples(parsed, sampleRate);
    return true;
}

std::string describeCutoff(const RenderOptions& options)
{
    if (!options.automationFile.empty())
        return "with the cutoff automation of " + shownName(options.automationFile);
    char text[64];
    std::snprintf(text, sizeof text, "at %.2f Hz", options.cutoffHz);
    return text;
}

// A progress bar for ten seconds of audio or more, unless --quiet.
int64_t progressFrom(const RenderOptions& options, const RenderJob& job)
{
    return options.quiet ? INT64_MAX : static_cast<int64_t>(10 * job.sampleRate);
}

// The output as the summary line names it.
std::string outputName(const OutputTarget& target)
{
    return target.descriptor == STDOUT_FILENO ? "standard output" : target.shown;
}

// inputRate: the input's sample rate, for a --response in the same call;
// summary: the line that says what was done, once the output is committed.
int renderInputFile(FilterHost& host, const RenderOptions& options, const OutputTarget& target, OutputFile& output,
                    double& inputRate, std::string& summary)
{
    std::string error;
    InputFile input;
    if (!input.open(options.input, error))
        return fail(error);
    const SF_INFO& info = input.info();
    inputRate = info.samplerate;
    std::vector<SamplePoint> automation;
    if (!loadAutomation(options, info.samplerate, automation, error))
        return fail(error);
    RenderJob job{};
    if (!jobForInput(input, options, target, job, error))
        return fail(error);
    warnAboutCutoffs(options.cutoffHz, options.automationFile, automation, info.samplerate, info.frames, input.name());
    RenderReport report;
    std::vector<SamplePoint> points;
    if (!startRender(host, job, options.cutoffHz, automation, points, error))
        return fail(error);
    if (!runRender(host, job, points, progressFrom(options, job), target, output, report, error))
        return fail(input.whyFailed(error));
    if (const std::string shortfall = input.shortfall(report.frames); !shortfall.empty())
        warn(shortfall);
    warnAboutOutput(report, job.format, target);
    char line[512];
    std::snprintf(line, sizeof line, "filtered %s (%.2f s, %d channel%s, %d Hz) %s into %s", input.name().c_str(),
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
    warnAboutCutoffs(options.cutoffHz, options.automationFile, automation, options.sampleRate,
                     static_cast<int64_t>(signal.size()), "the demo signal");
    size_t position = 0;
    RenderJob job{1, options.sampleRate, static_cast<int64_t>(signal.size()), format, options.blockSize,
                  [&](float* data, int64_t frames) {
                      const size_t count = std::min(signal.size() - position, static_cast<size_t>(frames));
                      std::copy_n(signal.data() + position, count, data);
                      position += count;
                      return static_cast<int64_t>(count);
                  }};
    if (!fitJobToOutput(job, job.frames, target, error))
        return fail(error);
    RenderReport report;
    std::vector<SamplePoint> points;
    if (!startRender(host, job, options.cutoffHz, automation, points, error) ||
        !runRender(host, job, points, progressFrom(options, job), target, output, report, error))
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
        return fail("cannot write " + target.shown + ": " + std::strerror(errno));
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
                  sampleRate, where, target.shown.c_str());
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
                     "extensions %s, or name its type with --type\n", shownName(options.output).c_str(),
                     shownName(extension).c_str(),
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
    if (!options.outputFolder.empty()) {
        std::string bundle = options.bundle;
        if (bundle.empty() && !findDefaultBundle(bundle, error))
            return fail(error);
        return renderBatch(options, bundle);
    }
    // Every output is checked before anything is loaded or written.
    OutputTarget audioTarget, responseTarget;
    if (!options.output.empty() && !resolveOutput(options.output, options.input, audioTarget, error))
        return fail(error);
    if (!options.responseSvg.empty() && !resolveOutput(options.responseSvg, options.input, responseTarget, error))
        return fail(error);
    // Every file the call reads or writes is a file of its own.
    if (!options.output.empty() && !options.responseSvg.empty() && sameDestination(audioTarget, responseTarget))
        return fail("the audio output and the --response plot are one file (" + audioTarget.shown + ", " +
                    responseTarget.shown + "); give each its own");
    for (const OutputTarget* target : {&audioTarget, &responseTarget})
        if (!options.automationFile.empty() && !target->given.empty() && readsOutput(options.automationFile, *target))
            return fail("the automation file " + shownName(options.automationFile) + " is also an output (" + target->shown +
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
            return fail(audioSummary.empty() ? error : "the audio output " + audioTarget.shown + " is written, but " + error);
        std::fputs(points.c_str(), stdout);
        say(options, plotSummary);
        return finishStandardOutput(0);
    }
    return 0;
}
