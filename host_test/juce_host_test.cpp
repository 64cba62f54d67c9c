// Loads the qvfx_hipass bundle through juce::VST3PluginFormat, exactly as a
// JUCE-based DAW loads a VST 3 plug-in, and checks what such a host sees and
// hears. Usage: qv_juce_host_test BUNDLE.vst3. Prints one line per failed
// check and exits nonzero if any failed. No display is needed: no window is
// ever made.
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>

#include "shared/plugin_description.h"

namespace {

constexpr double sampleRate = 48000;
constexpr int blockSize = 512;

int failures = 0;
int checks = 0;

void check(bool ok, const std::string& what)
{
    ++checks;
    if (!ok) {
        ++failures;
        std::fprintf(stderr, "FAIL: %s\n", what.c_str());
    }
}

std::string quoted(const juce::String& text) { return "\"" + text.toStdString() + "\""; }

// |H| = f / sqrt(f² + fc²): the analogue first-order high-pass.
double idealHighpassDb(double f, double fc) { return 20 * std::log10(f / std::sqrt(f * f + fc * fc)); }

// The same filter made digital by the prewarped bilinear transform: the
// analogue curve with every frequency replaced by tan(pi f / rate). It leaves
// the analogue one far from the cutoff (0.3 dB at 1 kHz for a 5 kHz cutoff).
double digitalHighpassDb(double f, double fc)
{
    const double w = std::tan(std::numbers::pi * f / sampleRate), wc = std::tan(std::numbers::pi * fc / sampleRate);
    return 20 * std::log10(w / std::sqrt(w * w + wc * wc));
}

// The steady-state gain of a sine through the plug-in, restarted first so
// that its history is clear: 0.5 s to settle (glides included), then the
// sine's component over the next 0.5 s against the input's.
double measureGainDb(juce::AudioPluginInstance& plugin, double frequency)
{
    plugin.releaseResources();
    plugin.prepareToPlay(sampleRate, blockSize);
    const int settle = static_cast<int>(sampleRate / 2), total = 2 * settle;
    juce::AudioBuffer<float> buffer(std::max(1, plugin.getTotalNumOutputChannels()), blockSize);
    juce::MidiBuffer midi;
    const double step = 2 * std::numbers::pi * frequency / sampleRate;
    double inS = 0, inC = 0, outS = 0, outC = 0;
    for (int start = 0; start < total; start += blockSize) {
        buffer.clear();
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample(0, i, 0.5f * static_cast<float>(std::sin(step * (start + i))));
        std::vector<float> input(buffer.getReadPointer(0), buffer.getReadPointer(0) + blockSize);
        plugin.processBlock(buffer, midi);
        for (int i = 0; i < blockSize && start >= settle; ++i) {
            const double s = std::sin(step * (start + i)), c = std::cos(step * (start + i));
            inS += input[static_cast<size_t>(i)] * s;
            inC += input[static_cast<size_t>(i)] * c;
            outS += buffer.getSample(0, i) * s;
            outC += buffer.getSample(0, i) * c;
        }
    }
    return 20 * std::log10(std::hypot(outS, outC) / std::hypot(inS, inC));
}

void checkGain(juce::AudioPluginInstance& plugin, double frequency, double cutoff, const std::string& when,
               double (*model)(double, double) = idealHighpassDb)
{
    const double measured = measureGainDb(plugin, frequency), ideal = model(frequency, cutoff);
    check(std::abs(measured - ideal) <= 0.2, when + ": gain at " + std::to_string(frequency) + " Hz is " +
                                                 std::to_string(measured) + " dB, expected " + std::to_string(ideal) +
                                                 " dB for a " + std::to_string(cutoff) + " Hz high-pass");
}

std::unique_ptr<juce::AudioPluginInstance> createInstance(juce::VST3PluginFormat& format,
                                                          const juce::PluginDescription& description)
{
    juce::String error;
    auto plugin = format.createInstanceFromDescription(description, sampleRate, blockSize, error);
    check(plugin != nullptr, "createInstanceFromDescription failed: " + error.toStdString());
    if (plugin != nullptr)
        plugin->prepareToPlay(sampleRate, blockSize);
    return plugin;
}

void run(const juce::String& bundle)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, bundle);
    check(types.size() == 1, "the bundle lists " + std::to_string(types.size()) + " plug-ins, not 1");
    if (types.isEmpty())
        return;
    const juce::PluginDescription& d = *types[0];
    check(d.name == "Quorvandel 1st-order highpass example", "name is " + quoted(d.name));
    check(d.manufacturerName == "Velmoran", "vendor is " + quoted(d.manufacturerName));
    check(d.version == vst3ClassVersion, "version is " + quoted(d.version));
    check(d.category.contains("Filter"), "category " + quoted(d.category) + " has no Filter");
    check(d.numInputChannels == 1 && d.numOutputChannels == 1,
          "channels are " + std::to_string(d.numInputChannels) + " in, " + std::to_string(d.numOutputChannels) +
              " out, not 1 and 1");

    auto plugin = createInstance(format, d);
    if (plugin == nullptr)
        return;
    check(plugin->getTotalNumInputChannels() == 1 && plugin->getTotalNumOutputChannels() == 1,
          "the instance has " + std::to_string(plugin->getTotalNumInputChannels()) + " inputs and " +
              std::to_string(plugin->getTotalNumOutputChannels()) + " outputs");
    const auto& parameters = plugin->getParameters();
    check(parameters.size() == 1, "the instance has " + std::to_string(parameters.size()) + " parameters, not 1");
    if (parameters.isEmpty())
        return;
    juce::AudioProcessorParameter& cutoff = *parameters[0];
    check(cutoff.getName(100) == "Cutoff", "parameter name is " + quoted(cutoff.getName(100)));
    check(cutoff.getLabel() == "Hz", "parameter label is " + quoted(cutoff.getLabel()));
    // The controller writes "999.99" for the default 0.5663233347786729 (just
    // below 1000 Hz). JUCE keeps normalized values as 32-bit floats, and the
    // nearest float lies above: 1000.00004 Hz, "1000.00". The float just below
    // it shows the controller's "999.99".
    const float defaultValue = cutoff.getDefaultValue();
    check(defaultValue == static_cast<float>(0.5663233347786729),
          "default normalized value is " + std::to_string(defaultValue));
    check(cutoff.getValue() == defaultValue, "the initial value is not the default");
    check(cutoff.getText(std::nextafter(defaultValue, 0.0f), 100) == "999.99",
          "text just below the default is " + quoted(cutoff.getText(std::nextafter(defaultValue, 0.0f), 100)));
    check(cutoff.getCurrentValueAsText() == "1000.00", "default text is " + quoted(cutoff.getCurrentValueAsText()));

    for (const double f : {100.0, 1000.0, 10000.0})
        checkGain(*plugin, f, 1000, "default cutoff");

    // A host edit: the new value travels in the next block's parameter queue.
    const float normalized5k = cutoff.getValueForText("5000");
    cutoff.setValueNotifyingHost(normalized5k);
    const juce::String text5k = cutoff.getCurrentValueAsText();
    check(text5k == "5000.00" || text5k == "4999.99", "text after setting 5000 Hz is " + quoted(text5k));
    checkGain(*plugin, 1000, 5000, "cutoff set to 5000 Hz through the parameter", digitalHighpassDb);

    // The saved state restores cutoff, text and sound in a fresh instance.
    juce::MemoryBlock state;
    plugin->getStateInformation(state);
    check(state.getSize() > 0, "getStateInformation gave no data");
    auto restored = createInstance(format, d);
    if (restored == nullptr || restored->getParameters().isEmpty())
        return;
    restored->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    juce::AudioProcessorParameter& restoredCutoff = *restored->getParameters()[0];
    check(restoredCutoff.getValue() == cutoff.getValue(),
          "restored normalized cutoff " + std::to_string(restoredCutoff.getValue()) + " differs from " +
              std::to_string(cutoff.getValue()));
    check(restoredCutoff.getCurrentValueAsText() == text5k,
          "restored text is " + quoted(restoredCutoff.getCurrentValueAsText()) + ", saved " + quoted(text5k));
    const double savedGain = measureGainDb(*plugin, 1000), restoredGain = measureGainDb(*restored, 1000);
    check(std::abs(savedGain - restoredGain) <= 0.01, "restored instance gives " + std::to_string(restoredGain) +
                                                          " dB at 1 kHz, the saved one " +
                                                          std::to_string(savedGain) + " dB");
    checkGain(*restored, 1000, 5000, "restored instance", digitalHighpassDb);
    restored->releaseResources();
    plugin->releaseResources();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: qv_juce_host_test BUNDLE.vst3\n");
        return 2;
    }
    {
        // The message thread is this thread; JUCE's plug-in hosting needs it.
        juce::ScopedJuceInitialiser_GUI juce;
        run(juce::String(juce::CharPointer_UTF8(argv[1])));
    }
    if (failures == 0)
        std::printf("qv_juce_host_test: all %d checks passed\n", checks);
    return failures == 0 ? 0 : 1;
}
