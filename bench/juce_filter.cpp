/*
 * Runs JUCE's first-order high-pass sample by sample on one channel, at a fixed cutoff or along a
 * multiplicative ramp, with filter memory and ramp position kept between calls so that consecutive
 * blocks continue one signal.
 */
#include "bench/juce_filter.h"

#include <juce_dsp/juce_dsp.h>

struct JuceHighpass::State {
    juce::dsp::FirstOrderTPTFilter<float> filter;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> cutoff;
};

JuceHighpass::JuceHighpass(double sampleRate, float cutoffHz, double rampSeconds) : state_(new State)
{
    state_->filter.setType(juce::dsp::FirstOrderTPTFilterType::highpass);
    state_->filter.prepare({sampleRate, 4096, 1});
    state_->filter.setCutoffFrequency(cutoffHz);
    state_->cutoff.reset(sampleRate, rampSeconds);
    state_->cutoff.setCurrentAndTargetValue(cutoffHz);
}

// Defined here, where State is complete, because unique_ptr needs the full type to delete it.
JuceHighpass::~JuceHighpass() = default;

void JuceHighpass::process(const float* input, float* output, int count)
{
    for (int i = 0; i < count; ++i)
        output[i] = state_->filter.processSample(0, input[i]);
}

void JuceHighpass::processSmoothed(float targetHz, const float* input, float* output, int count)
{
    auto& cutoff = state_->cutoff;
    auto& filter = state_->filter;
    // An unchanged target starts no new ramp; a new one is approached over the constructor's ramp
    // length, so 0.1 s at 48 kHz takes 4800 samples.
    cutoff.setTargetValue(targetHz);
    int i = 0;
    for (; i < count && cutoff.isSmoothing(); ++i) {
        filter.setCutoffFrequency(cutoff.getNextValue());
        output[i] = filter.processSample(0, input[i]);
    }
    // The ramp has ended: the cutoff stays, and so does JUCE's tangent.
    if (i < count && filter.getCutoffFrequency() != cutoff.getTargetValue())
        filter.setCutoffFrequency(cutoff.getTargetValue());
    for (; i < count; ++i)
        output[i] = filter.processSample(0, input[i]);
}
