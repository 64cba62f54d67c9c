// JUCE's first-order TPT high-pass, for comparison with the engine: what a
// plug-in developer would pick instead. Only this unit sees JUCE.
#pragma once

#include <memory>

class JuceHighpass {
public:
    JuceHighpass(double sampleRate, float cutoffHz, double rampSeconds);
    ~JuceHighpass();

    // Fixed cutoff.
    void process(const float* input, float* output, int count);
    // A new cutoff target, then while the ramp lasts the smoothed cutoff is
    // set (JUCE computes a tangent each time) before each sample is filtered;
    // after it, the cutoff stays, as a JUCE plug-in would leave it.
    void processSmoothed(float targetHz, const float* input, float* output, int count);

private:
    struct State;
    std::unique_ptr<State> state_;
};
