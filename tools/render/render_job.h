// One render: a source of frames through one plug-in instance per channel
// into an output file, and what it says of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/render/automation.h"
#include "tools/render/filter_host.h"
#include "tools/render/input_file.h"
#include "tools/render/options.h"
#include "tools/render/output_file.h"
#include "tools/render/render_pipeline.h"
#include "tools/render/sample_writer.h"

struct RenderJob {
    int channels;
    double sampleRate;
    int64_t frames; // expected; 0 where the length shows only at the end
    int format;     // libsndfile's format of the output
    int blockSize;
    ReadFrames read;
    bool downgrade = false;   // RF64 that becomes WAV at the end if it fits (tools/render/output_size.h)
    int64_t framesAtMost = 0; // what the type holds; 0: no bound
    bool oneThread = false;   // read, filter and write on the calling thread alone
};

// The job's format fitted to what its type holds (tools/render/output_size.h)
// for at most framesAtMost frames (0: not known); false with a reason when
// the type cannot hold what is known to come.
bool fitJobToOutput(RenderJob& job, int64_t framesAtMost, const OutputTarget& target, std::string& error);

// Whether a render of at most this many frames (0: not known) is short
// enough that threads of its own would cost more than they save (up to 22 s
// at 48 kHz): it is then read, filtered and written on one thread.
inline bool isShortRender(int64_t framesAtMost) { return framesAtMost > 0 && framesAtMost <= (int64_t{1} << 20); }

// The job of an opened input into the target: the output's format from
// --type, -b and -e and the target's name, fitted to what its type holds,
// on one thread when it is short. False with a reason.
bool jobForInput(InputFile& input, const RenderOptions& options, const OutputTarget& target, RenderJob& job,
                 std::string& error);

// On the thread that loaded the plug-in (its control thread): starts one
// instance per channel on the first point's cutoff, or cutoffHz without
// automation, and fills points with the automation's points as this format's
// hosts send them (a VST 3 host asks the controller).
bool startRender(FilterHost& host, const RenderJob& job, double cutoffHz, const std::vector<SamplePoint>& automation,
                 std::vector<SamplePoint>& points, std::string& error);

// On any thread, once started: runs the job into the output, which is left
// for the caller to commit or discard. A progress bar is drawn for a job of
// progressFrom frames or more.
bool runRender(FilterHost& host, const RenderJob& job, const std::vector<SamplePoint>& points, int64_t progressFrom,
               const OutputTarget& target, OutputFile& output, RenderReport& report, std::string& error);

// What the plug-in does with a cutoff it cannot reach at the rate, said
// before the render; `of` names the source (" of in.wav").
void warnIfAboveNyquist(double cutoffHz, double sampleRate, const std::string& of);
// The same for the highest cutoff of a render, and an automation point past
// the source's end.
void warnAboutCutoffs(double cutoffHz, const std::string& automationFile, const std::vector<SamplePoint>& automation,
                      double sampleRate, int64_t frames, const std::string& sourceName);
// What the output could not hold as it came: non-finite and clipped samples.
void warnAboutOutput(const RenderReport& report, int format, const OutputTarget& target);
