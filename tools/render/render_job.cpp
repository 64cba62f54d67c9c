/*
 * Carries a render from an opened input to a closed output, with each failure returned as false
 * and a reason in error. jobForInput gathers the input's properties, the options and the chosen
 * format into a RenderJob; startRender starts the host and fills in the normalized automation
 * values; runRender then needs both, and pulls audio through the pipeline into libsndfile. The
 * warning functions change nothing in the render: they compare cutoffs, automation and the final
 * report with what the output can show.
 */
#include "tools/render/render_job.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/render/checked_sink.h"
#include "tools/render/messages.h"
#include "tools/render/output_format.h"
#include "tools/render/output_size.h"
#include "tools/render/progress.h"
#include "tools/render/shown_name.h"

namespace {

std::string secondsText(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

// Below 10 Hz three significant digits are kept, so that 0.25 does not show as "0 Hz".
std::string hzText(double hz)
{
    char text[32];
    std::snprintf(text, sizeof text, hz >= 10 ? "%.0f Hz" : "%.3g Hz", hz);
    return text;
}

} // namespace

// The format may change here: 16-bit stereo WAV takes 4 bytes a frame, so with the default bound
// it stays WAV up to 1073725439 frames and becomes RF64 beyond, or when framesAtMost is 0, the
// length being unknown. That parameter is the input's length at most, while job.framesAtMost is
// what the output type holds, 0 for no bound. The job is left as it was on failure.
bool fitJobToOutput(RenderJob& job, int64_t framesAtMost, const OutputTarget& target, std::string& error)
{
    OutputSize size;
    if (!fitOutputSize(job.format, target.stream, job.channels, framesAtMost, target.shown, size, error))
        return false;
    job.format = size.format;
    job.downgrade = size.downgrade;
    job.framesAtMost = size.framesAtMost;
    return true;
}

bool jobForInput(InputFile& input, const RenderOptions& options, const OutputTarget& target, RenderJob& job,
                 std::string& error)
{
    const SF_INFO& info = input.info();
    int format = 0;
    std::vector<int> requested;
    // The requested formats must come first, as chooseOutputFormat reads them; the short circuit
    // also keeps the first reason in error.
    if (!requestedSubtypes(options.bits, options.encoding, requested, error, info.format & SF_FORMAT_SUBMASK) ||
        !chooseOutputFormat(options.type, target.given, target.stream, info.format, requested, info.channels,
                            info.samplerate, format, error))
        return false;
    // This replaces the whole job, so oneThread and the fields fitJobToOutput sets must be filled
    // in afterwards.
    job = RenderJob{info.channels, static_cast<double>(info.samplerate), input.expectedFrames(), format,
                    options.blockSize, input.reader()};
    // The size check and this one take framesAtMost, the bound on the length, whereas
    // expectedFrames goes into the job, where runRender uses it for the progress bar.
    job.oneThread = isShortRender(input.framesAtMost());
    return fitJobToOutput(job, input.framesAtMost(), target, error);
}

bool startRender(FilterHost& host, const RenderJob& job, double cutoffHz, const std::vector<SamplePoint>& automation,
                 std::vector<SamplePoint>& points, std::string& error)
{
    // A lane holds its first point's value before that point, so the host starts there and
    // cutoffHz plays no part once there is automation.
    const double startCutoff = automation.empty() ? cutoffHz : automation.front().cutoffHz;
    if (!host.start(job.channels, job.sampleRate, job.blockSize, startCutoff, error))
        return false;
    // The caller's automation stays as it is; the copy gets its normalized values from the host,
    // which has been started by now.
    points = automation;
    for (SamplePoint& p : points)
        p.normalized = host.normalized(p.cutoffHz);
    return true;
}

bool runRender(FilterHost& host, const RenderJob& job, const std::vector<SamplePoint>& points, int64_t progressFrom,
               const OutputTarget& target, OutputFile& output, RenderReport& report, std::string& error)
{
    if (!output.open(target, error))
        return false;
    SF_INFO outInfo{};
    outInfo.samplerate = static_cast<int>(job.sampleRate);
    outInfo.channels = job.channels;
    outInfo.format = job.format;
    CheckedSink sink;
    SNDFILE* out = sink.open(output.descriptor(), target.stream, &outInfo, error);
    if (out == nullptr) {
        error = "cannot write " + target.shown + (error.empty() ? "" : ": " + error);
        return false;
    }
    // libsndfile takes this only before any audio is written. It decides at closing whether the
    // file is small enough to become plain WAV.
    if (job.downgrade)
        sf_command(out, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    // Without clipping, samples past full scale would wrap around when libsndfile converts them to
    // integers.
    sf_command(out, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // A float WAV's or AIFF's PEAK chunk carries the time of writing: left
    // out, so that the same render gives the same bytes.
    sf_command(out, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);

    Progress progress(job.frames, progressFrom);
    SampleWriter writer(out, job.channels, sampleRouteOf(job.format & SF_FORMAT_SUBMASK));
    const PipelineJob pipeline{job.channels, job.blockSize, &points, job.read,
                               [&](const float* const* channels, int64_t count) {
                                   // Checked before the block is written, so a block that would
                                   // cross the bound is refused whole: with room for 1000 frames
                                   // and 768 written, 256 more are turned down. This matters for
                                   // AIFF and AU, whose input may have no known length.
                                   if (job.framesAtMost > 0 && writer.report().frames + count > job.framesAtMost) {
                                       error = pastThirtyTwoBits(job.format, target.shown);
                                       return false;
                                   }
                                   if (writer.write(channels, count))
                                       return true;
                                   // The sink's own reason is preferred; libsndfile's is asked for
                                   // only when the sink has none.
                                   std::string reason = sink.failureSoFar();
                                   if (reason.empty())
                                       reason = libraryReason(out);
                                   error = "cannot write " + target.shown + (reason.empty() ? "" : ": " + reason);
                                   return false;
                               },
                               [&](int64_t done) { progress.update(done); },
                               job.oneThread};
    bool ok = runPipeline(host, pipeline, error);
    // Taken even after a failed run, so the caller then sees the counts up to that point.
    report = writer.report();
    progress.finish();
    std::string failure;
    // sf_close stands first so that it runs whether or not the pipeline succeeded. It can still
    // write, to complete the header, so errors may first show here. An earlier error is kept,
    // being the cause; sink.finish is skipped when closing fails, and the message then has no
    // reason.
    if ((sf_close(out) != 0 || !sink.finish(failure)) && ok) {
        error = "cannot write " + target.shown + (failure.empty() ? "" : ": " + failure);
        ok = false;
    }
    return ok;
}

// The text in "of" follows a word directly, so it must be empty or begin with a space. The limit
// itself counts: 24000 Hz warns at a rate of 48000.
void warnIfAboveNyquist(double cutoffHz, double sampleRate, const std::string& of)
{
    if (cutoffHz >= sampleRate / 2)
        warn("a cutoff of " + hzText(cutoffHz) + " is at or above the Nyquist frequency" + of + " (" +
             hzText(sampleRate / 2) + "): the filter acts there at its highest usable cutoff, with its prewarping "
             "held just below the Nyquist frequency");
}

void warnAboutCutoffs(double cutoffHz, const std::string& automationFile, const std::vector<SamplePoint>& automation,
                      double sampleRate, int64_t frames, const std::string& sourceName)
{
    // With automation cutoffHz is never used, so it must not raise the highest value. Only the
    // highest cutoff is reported, which gives one warning however many points lie too high.
    double highest = automation.empty() ? cutoffHz : 0;
    for (const SamplePoint& p : automation)
        highest = std::max(highest, p.cutoffHz);
    warnIfAboveNyquist(highest, sampleRate, " of " + sourceName);
    // Frames count from 0, so a point at sample 48000 of a 48000-frame input is already late.
    // Calling all the later points late too relies on the points being in order of time.
    const auto late = std::find_if(automation.begin(), automation.end(),
                                   [&](const SamplePoint& p) { return p.sample >= frames; });
    if (late == automation.end())
        return;
    const std::string where = shownName(automationFile) + ": line " + std::to_string(late->line) + " lies past the end of " +
                              sourceName + " (" + secondsText(static_cast<double>(frames) / sampleRate) + ")";
    // Before its first point a lane holds that point's value.
    if (late == automation.begin())
        warn(where + ", as every point does: the whole render keeps its cutoff, " + hzText(late->cutoffHz) +
             ", from the start");
    else
        warn(where + ": it and the points after it change nothing");
}

void warnAboutOutput(const RenderReport& report, int format, const OutputTarget& target)
{
    if (report.nonFinite > 0)
        warn(std::to_string(report.nonFinite) + " samples were not finite numbers (NaN or infinite input, or input "
             "near 1e38 that overflows in the filter) and were written to " + target.shown + " as 0");
    if (report.clipped == 0)
        return;
    char peak[64];
    // A peak of 2 reads "2.000 (+6.0 dBFS)". The return above keeps this to renders that clipped,
    // whose peak is above 0, as the logarithm needs.
    std::snprintf(peak, sizeof peak, "%.3f (%+.1f dBFS)", static_cast<double>(report.peak),
                  20 * std::log10(static_cast<double>(report.peak)));
    // Coded outputs have a different limit from integer ones, so the advice to use float samples
    // is given only for the others.
    if (sampleRouteOf(format & SF_FORMAT_SUBMASK).coded)
        warn(std::to_string(report.clipped) + " samples beyond +-1000 (+60 dBFS) were held there for the coder of " +
             target.shown + ", the peak " + peak);
    else
        warn(std::to_string(report.clipped) + " samples clipped in " + target.shown + ", the peak " + peak +
             ": its sample format ends at full scale; float samples (-e float, in WAV, AIFF, CAF, W64 or RF64) do "
             "not clip");
}
