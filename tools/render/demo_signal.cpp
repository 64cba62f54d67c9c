#include "tools/render/demo_signal.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>

namespace {

// A raised-cosine fade over the last `count` samples, so that a part that
// stops mid-cycle does not click.
void fadeOutEnd(std::vector<float>& signal, size_t count)
{
    const size_t start = signal.size() - count;
    for (size_t n = 0; n < count; ++n) {
        const double gain = 0.5 * (1 + std::cos(std::numbers::pi * static_cast<double>(n + 1) / static_cast<double>(count)));
        signal[start + n] = static_cast<float>(signal[start + n] * gain);
    }
}

// A frequency the rate holds: itself below 95 % of the Nyquist frequency,
// else `fallback` of the Nyquist frequency.
double heldAt(double hz, double sampleRate, double fallback)
{
    const double nyquist = sampleRate / 2;
    return hz < 0.95 * nyquist ? hz : fallback * nyquist;
}

double sweepTopHz(double sampleRate) { return heldAt(20000, sampleRate, 0.9); }
double highToneHz(double sampleRate) { return heldAt(5000, sampleRate, 0.5); }

std::string kHzText(double hz)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3g kHz", hz / 1000);
    return text;
}

} // namespace

std::string demoContents(double sampleRate)
{
    const double top = sweepTopHz(sampleRate);
    return (top == 20000 ? std::string("sweep") : "sweep to " + kHzText(top)) + ", noise, 100 Hz + " +
           kHzText(highToneHz(sampleRate));
}

std::vector<float> demoSignal(double sampleRate)
{
    std::vector<float> signal;
    const auto seconds = [&](double s) { return static_cast<size_t>(s * sampleRate); };
    const double twoPi = 2 * std::numbers::pi;

    // Sweep: phase of an exponential chirp from f0 to f1 over T seconds.
    const double f0 = 20, f1 = sweepTopHz(sampleRate), sweepSeconds = 2;
    const double k = std::log(f1 / f0) / sweepSeconds;
    for (size_t n = 0; n < seconds(sweepSeconds); ++n) {
        const double t = static_cast<double>(n) / sampleRate;
        signal.push_back(static_cast<float>(0.5 * std::sin(twoPi * f0 * (std::exp(k * t) - 1) / k)));
    }
    fadeOutEnd(signal, seconds(0.01));
    signal.resize(signal.size() + seconds(0.5), 0.0f);
    uint32_t state = 0x12345678u; // xorshift noise
    for (size_t n = 0; n < seconds(1); ++n) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        signal.push_back(0.25f * (static_cast<float>(state) / 2147483648.0f - 1.0f));
    }
    const double high = highToneHz(sampleRate);
    for (size_t n = 0; n < seconds(1); ++n) {
        const double t = static_cast<double>(n) / sampleRate;
        signal.push_back(static_cast<float>(0.4 * std::sin(twoPi * 100 * t) + 0.1 * std::sin(twoPi * high * t)));
    }
    fadeOutEnd(signal, seconds(0.01));
    return signal;
}
