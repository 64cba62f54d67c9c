#include "juce_filter.h"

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

JuceHighpass::~JuceHighpass() = default;

void JuceHighpass::process(const float* input, float* output, int count)
{
    for (int i = 0; i < count; ++i)
        output[i] = state_->filter.processSample(0, input[i]);
}

void JuceHighpass::processSmoothed(float targetHz, const float* input, float* output, int count)
{
    state_->cutoff.setTargetValue(targetHz);
    for (int i = 0; i < count; ++i) {
        state_->filter.setCutoffFrequency(state_->cutoff.getNextValue());
        output[i] = state_->filter.processSample(0, input[i]);
    }
}
