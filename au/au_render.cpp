// Initialization and the render call. Render pulls its input (from the
// render callback or the connected unit) into a buffer of its own, filters
// it into the host's buffer (or its own, where the host gives none), and
// tells the render notifications before and after; between its frames'
// edges it applies the parameter's changes (au_parameters.cpp). Render
// allocates nothing, takes no lock it could wait on and makes no CF object.
#include <cstdlib>
#include <cstring>

#include "au/abi/system.h"
#include "au/au_plugin.h"
#include "dsp/float_env.h"

bool auTakeBuffers(AuPlugin* plugin)
{
    auFreeBuffers(plugin);
    const size_t bytes = static_cast<size_t>(plugin->maxFrames) * sizeof(float);
    plugin->inputBuffer = static_cast<float*>(std::malloc(bytes > 0 ? bytes : 1));
    plugin->outputBuffer = static_cast<float*>(std::malloc(bytes > 0 ? bytes : 1));
    if (plugin->inputBuffer != nullptr && plugin->outputBuffer != nullptr)
        return true;
    auFreeBuffers(plugin);
    return false;
}

void auFreeBuffers(AuPlugin* plugin)
{
    std::free(plugin->inputBuffer);
    std::free(plugin->outputBuffer);
    plugin->inputBuffer = plugin->outputBuffer = nullptr;
}

// Both buses at one rate: the filter's. Every change before the first frame
// after this takes effect at once (the settle rule of every format).
OSStatus auInitialize(void* self)
{
    AuPlugin* plugin = auRecord(self);
    if (plugin->initialized)
        return noErr;
    if (plugin->formats[auInput].mSampleRate != plugin->formats[auOutput].mSampleRate)
        return kAudioUnitErr_FormatNotSupported;
    if (!auTakeBuffers(plugin))
        return kAudio_MemFullError;
    filterActivate(&plugin->filter, static_cast<float>(plugin->formats[auOutput].mSampleRate));
    plugin->initialized = 1;
    return noErr;
}

OSStatus auUninitialize(void* self)
{
    AuPlugin* plugin = auRecord(self);
    auFreeBuffers(plugin);
    plugin->initialized = 0;
    return noErr;
}

// The filter's history cleared; the parameter keeps its value.
OSStatus auReset(void* self, AudioUnitScope scope, AudioUnitElement)
{
    if (scope > kAudioUnitScope_Output)
        return kAudioUnitErr_InvalidScope;
    filterReset(&auRecord(self)->filter);
    return noErr;
}

namespace {

// The input, pulled into the unit's buffer (the callback may point mData
// elsewhere); null with the reason in `status`.
const float* pullInput(AuPlugin* plugin, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp,
                       uint32_t frames, OSStatus* status)
{
    AudioBufferList input{1, {{1, frames * static_cast<uint32_t>(sizeof(float)), plugin->inputBuffer}}};
    if (plugin->renderCallback.inputProc != nullptr)
        *status = plugin->renderCallback.inputProc(plugin->renderCallback.inputProcRefCon, flags, timeStamp, 0, frames,
                                                   &input);
    else if (plugin->connection.sourceAudioUnit != nullptr)
        *status = AudioUnitRender(plugin->connection.sourceAudioUnit, flags, timeStamp,
                                  plugin->connection.sourceOutputNumber, frames, &input);
    else
        *status = kAudioUnitErr_NoConnection;
    if (*status != noErr)
        return nullptr;
    const AudioBuffer& buffer = input.mBuffers[0];
    if (input.mNumberBuffers != 1 || buffer.mData == nullptr || buffer.mDataByteSize < frames * sizeof(float)) {
        *status = kAudio_ParamError;
        return nullptr;
    }
    return static_cast<const float*>(buffer.mData);
}

// The host's one output buffer, which must hold the frames, or the unit's own
// where the host gives none; null where the list does not fit a mono bus.
float* outputOf(AuPlugin* plugin, AudioBufferList* ioData, uint32_t frames)
{
    if (ioData == nullptr || ioData->mNumberBuffers != 1)
        return nullptr;
    AudioBuffer& buffer = ioData->mBuffers[0];
    const uint32_t bytes = frames * static_cast<uint32_t>(sizeof(float));
    if (buffer.mData == nullptr)
        buffer.mData = plugin->outputBuffer;
    else if (buffer.mDataByteSize < bytes)
        return nullptr;
    buffer.mNumberChannels = 1;
    buffer.mDataByteSize = bytes;
    return static_cast<float*>(buffer.mData);
}

// The render's refusal before anything is pulled or told.
OSStatus refusal(const AuPlugin* plugin, uint32_t outputBus, uint32_t frames, const AudioTimeStamp* timeStamp)
{
    if (!plugin->initialized)
        return kAudioUnitErr_Uninitialized;
    if (outputBus != 0)
        return kAudioUnitErr_InvalidElement;
    if (frames > plugin->maxFrames)
        return kAudioUnitErr_TooManyFramesToProcess;
    return timeStamp != nullptr ? noErr : kAudio_ParamError;
}

} // namespace

OSStatus auRender(void* self, AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp* timeStamp,
                  uint32_t outputBus, uint32_t frames, AudioBufferList* ioData)
{
    AuPlugin* plugin = auRecord(self);
    if (const OSStatus refused = refusal(plugin, outputBus, frames, timeStamp); refused != noErr)
        return refused;
    AudioUnitRenderActionFlags flags = ioActionFlags != nullptr ? *ioActionFlags : 0;
    auNotifyRender(plugin, flags | kAudioUnitRenderAction_PreRender, timeStamp, outputBus, frames, ioData);
    OSStatus status = noErr;
    AudioUnitRenderActionFlags pullFlags = 0;
    const float* input = pullInput(plugin, &pullFlags, timeStamp, frames, &status);
    float* output = input != nullptr ? outputOf(plugin, ioData, frames) : nullptr;
    if (input != nullptr && output == nullptr)
        status = kAudio_ParamError;
    if (status == noErr) {
        const FloatControl savedFloatControl = enterFloatBlockMode();
        auApplyChangesAtStart(plugin);
        if (plugin->bypass.load() != 0)
            std::memmove(output, input, frames * sizeof(float));
        else
            filterRun(&plugin->filter, input, output, static_cast<int32_t>(frames));
        auApplyChangesAfter(plugin, frames);
        leaveFloatBlockMode(savedFloatControl);
    } else {
        plugin->scheduled = AuScheduled{};
        flags |= kAudioUnitRenderAction_PostRenderError;
        if (plugin->lastRenderError.exchange(status) != status)
            auNotifyListeners(plugin, kAudioUnitProperty_LastRenderError, kAudioUnitScope_Global, 0);
    }
    // The filter's tail sounds after a silent input: the output is never marked silent.
    flags &= ~kAudioUnitRenderAction_OutputIsSilence;
    if (ioActionFlags != nullptr)
        *ioActionFlags = flags;
    auNotifyRender(plugin, flags | kAudioUnitRenderAction_PostRender, timeStamp, outputBus, frames, ioData);
    return status;
}
