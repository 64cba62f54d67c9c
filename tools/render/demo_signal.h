// The built-in demo signal: what the filter does, audible in a few seconds.
#pragma once

#include <vector>

// Mono, 4.5 s: a logarithmic sine sweep from 20 Hz to 20 kHz (2 s), silence
// (0.5 s), white noise (1 s), and a 100 Hz tone under a 5 kHz tone (1 s), so
// that the high-pass audibly removes the low end. The sweep and the tones
// fade out over their last 10 ms, so that neither ends in a click. Deterministic.
std::vector<float> demoSignal(double sampleRate);
