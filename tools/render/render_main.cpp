// qvfx-render: filters audio files through the qvfx_hipass VST 3 plug-in,
// loaded from its bundle and driven through its function tables as a host
// drives it. See usageText() for the command line.
//
// Cutoff automation travels the way a host sends it: every point goes into
// the parameter queue of the block its sample falls in, at its offset in that
// block. The plug-in applies a point at offset 0 before the block and the
// last later point of a block after it, that is from the next block on, and
// glides to each new cutoff with a 5 ms time constant (an octave settles in
// about 30 ms). Before the first point the cutoff is that point's value, as
// automation lanes hold it: it goes at offset 0 of the first block, which the
// plug-in takes at once, with no glide, right after activation.
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "atomic_output.h"
#include "automation.h"
#include "bundle_path.h"
#include "bundle_search.h"
#include "demo_signal.h"
#include "filter_host.h"
#include "module_description.h"
#include "options.h"
#include "progress.h"
#include "response.h"

namespace {

constexpr int maxChannels = 256;

int fail(const std::string& message)
{
    std::fprintf(stderr, "qvfx-render: %s\n", message.c_str());
    return 1;
}

bool readTextFile(const std::string& path, std::string& text, std::string& error)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        error = path + ": is a directory";
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    if (!file) {
        error = path + ": cannot read";
        return false;
    }
    text = content.str();
    return true;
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

using ReadFrames = std::function<sf_count_t(float* interleaved, sf_count_t frames)>;

struct RenderJob {
    int channels;
    double sampleRate;
    sf_count_t frames;
    int format; // libsndfile format of the output
    ReadFrames read;
};

// Runs the job through one instance per channel into the output file.
bool render(FilterHost& host, const RenderJob& job, const RenderOptions& options,
            const std::vector<SamplePoint>& automation, const std::string& outputPath, std::string& error)
{
    const double startCutoff = automation.empty() ? options.cutoffHz : automation.front().cutoffHz;
    if (!host.start(job.channels, job.sampleRate, options.blockSize, startCutoff, error))
        return false;

    AtomicOutput output;
    if (!output.open(outputPath, error))
        return false;
    SF_INFO outInfo{};
    outInfo.samplerate = static_cast<int>(job.sampleRate);
    outInfo.channels = job.channels;
    outInfo.format = job.format;
    SNDFILE* out = sf_open_fd(output.takeDescriptor(), SFM_WRITE, &outInfo, SF_TRUE);
    if (out == nullptr) {
        error = "cannot write " + outputPath + " in the input's format: " + sf_strerror(nullptr);
        return false;
    }
    sf_command(out, SFC_SET_CLIPPING, nullptr, SF_TRUE);

    const auto block = static_cast<sf_count_t>(options.blockSize);
    std::vector<float> interleaved(static_cast<size_t>(block * job.channels));
    std::vector<float> channelIn(static_cast<size_t>(block)), channelOut(static_cast<size_t>(block));
    std::vector<std::pair<int32_t, double>> changes;
    size_t nextPoint = 0;
    Progress progress(job.frames, static_cast<int64_t>(10 * job.sampleRate));
    bool ok = true;
    for (sf_count_t done = 0;;) {
        const sf_count_t count = job.read(interleaved.data(), block);
        if (count <= 0)
            break;
        changes.clear();
        while (nextPoint < automation.size() && automation[nextPoint].sample < done + count) {
            changes.emplace_back(static_cast<int32_t>(automation[nextPoint].sample - done),
                                 automation[nextPoint].cutoffHz);
            ++nextPoint;
        }
        for (int c = 0; c < job.channels && ok; ++c) {
            for (sf_count_t i = 0; i < count; ++i)
                channelIn[static_cast<size_t>(i)] = interleaved[static_cast<size_t>(i * job.channels + c)];
            ok = host.process(c, channelIn.data(), channelOut.data(), static_cast<int32_t>(count), changes);
            for (sf_count_t i = 0; i < count; ++i)
                interleaved[static_cast<size_t>(i * job.channels + c)] = channelOut[static_cast<size_t>(i)];
        }
        if (!ok) {
            error = "the plug-in refuses a block";
            break;
        }
        if (sf_writef_float(out, interleaved.data(), count) != count) {
            error = "cannot write " + outputPath + ": " + sf_strerror(out);
            ok = false;
            break;
        }
        done += count;
        progress.update(done);
    }
    progress.finish();
    if (sf_close(out) != 0 && ok) {
        error = "cannot write " + outputPath;
        ok = false;
    }
    return ok && output.commit(error);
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

int renderInputFile(FilterHost& host, const RenderOptions& options)
{
    std::string error;
    if (!checkInputFile(options.input, error))
        return fail(error);
    SF_INFO info{};
    SNDFILE* in = sf_open(options.input.c_str(), SFM_READ, &info);
    if (in == nullptr)
        return fail(options.input + ": not an audio file libsndfile can read (" + sf_strerror(nullptr) + ")");
    struct Closer {
        SNDFILE* file;
        ~Closer() { sf_close(file); }
    } closer{in};
    if (info.channels < 1 || info.channels > maxChannels || info.samplerate < 1)
        return fail(options.input + ": unsupported channel count or sample rate");
    std::vector<SamplePoint> automation;
    if (!loadAutomation(options, info.samplerate, automation, error))
        return fail(error);
    const RenderJob job{info.channels, static_cast<double>(info.samplerate), info.frames, info.format,
                        [in](float* data, sf_count_t frames) { return sf_readf_float(in, data, frames); }};
    if (!render(host, job, options, automation, options.output, error))
        return fail(error);
    std::fprintf(stderr, "qvfx-render: filtered %s (%.2f s, %d channel%s, %d Hz) %s into %s\n",
                 options.input.c_str(), static_cast<double>(info.frames) / info.samplerate, info.channels,
                 info.channels == 1 ? "" : "s", info.samplerate, describeCutoff(options).c_str(),
                 options.output.c_str());
    return 0;
}

int renderDemo(FilterHost& host, const RenderOptions& options)
{
    std::string error;
    std::vector<SamplePoint> automation;
    if (!loadAutomation(options, options.sampleRate, automation, error))
        return fail(error);
    const std::vector<float> signal = demoSignal(options.sampleRate);
    size_t position = 0;
    const RenderJob job{1, options.sampleRate, static_cast<sf_count_t>(signal.size()), SF_FORMAT_WAV | SF_FORMAT_FLOAT,
                        [&](float* data, sf_count_t frames) {
                            const size_t count = std::min(signal.size() - position, static_cast<size_t>(frames));
                            std::copy_n(signal.data() + position, count, data);
                            position += count;
                            return static_cast<sf_count_t>(count);
                        }};
    if (!render(host, job, options, automation, options.output, error))
        return fail(error);
    std::fprintf(stderr, "qvfx-render: filtered the demo signal (sweep, noise, 100 Hz + 5 kHz; %.2f s at %.0f Hz) %s into %s\n",
                 static_cast<double>(signal.size()) / options.sampleRate, options.sampleRate,
                 describeCutoff(options).c_str(), options.output.c_str());
    return 0;
}

int writeResponse(const std::string& bundle, const RenderOptions& options)
{
    // An instance of its own, so that a render in the same call starts afresh.
    FilterHost host;
    std::string error;
    std::vector<ResponsePoint> points;
    if (!host.load(bundle, error) || !host.start(1, options.sampleRate, options.blockSize, options.cutoffHz, error) ||
        !measureResponse(host, options.sampleRate, options.cutoffHz, options.blockSize, points, error))
        return fail(error);
    if (!writeTextFile(options.responseSvg, responseSvg(points, options.cutoffHz, options.sampleRate), error))
        return fail(error);
    if (options.printPoints) {
        std::printf("# frequency_hz measured_db ideal_db\n");
        for (const ResponsePoint& p : points)
            std::printf("%.6f %.6f %.6f\n", p.frequencyHz, p.gainDb, p.idealDb);
    }
    std::fprintf(stderr, "qvfx-render: measured the response at %.2f Hz, %.0f Hz (-3 dB at %.2f Hz) into %s\n",
                 options.cutoffHz, options.sampleRate, crossingFrequency(points, -3.0103), options.responseSvg.c_str());
    return 0;
}

int printInfo(FilterHost& host, const std::string& bundle)
{
    std::string error;
    FactoryRecord factory;
    std::vector<ParameterRecord> parameters;
    IEditController* controller = nullptr;
    if (!describeFactory(host.factory(), factory, error) || (controller = host.describingController(error)) == nullptr ||
        !describeParameters(controller, parameters, error))
        return fail(bundle + ": " + error);
    JsonWriter json;
    json.beginObject();
    writeModuleInfoMembers(json, bundleStem(bundle), factory);
    writeParameters(json, parameters);
    json.endObject();
    std::fputs(json.text().c_str(), stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    RenderOptions options;
    std::string error;
    if (!parseOptions(argc, argv, options, error))
        return fail(error + " (see qvfx-render --help)");
    if (options.help) {
        std::fputs(usageText(), stdout);
        return 0;
    }
    std::string bundle = options.bundle;
    if (bundle.empty() && !findDefaultBundle(bundle, error))
        return fail(error);
    FilterHost host;
    if (!host.load(bundle, error))
        return fail(error);
    if (options.info)
        return printInfo(host, bundle);
    if (!options.input.empty()) {
        if (const int result = renderInputFile(host, options); result != 0)
            return result;
    } else if (options.demo) {
        if (const int result = renderDemo(host, options); result != 0)
            return result;
    }
    if (!options.responseSvg.empty())
        return writeResponse(bundle, options);
    return 0;
}
