// The built-in demo signal: what the filter does, audible in a few seconds.
#pragma once

#include <string>
#include <vector>

// Mono, 4.5 s: a logarithmic sine sweep from 20 Hz to 20 kHz (2 s), silence
// (0.5 s), white noise (1 s), and a 100 Hz tone under a 5 kHz tone (1 s), so
// that the high-pass audibly removes the low end. The sweep and the tones
// fade out over their last 10 ms, so that neither ends in a click. At a rate
// too low to hold 20 kHz or 5 kHz, the sweep ends and the high tone lies
// below the Nyquist frequency instead. Deterministic.
std::vector<float> demoSignal(double sampleRate);

// What the signal holds at the rate, for the summary line: "sweep, noise,
// 100 Hz + 5 kHz", with the sweep's end where it is not 20 kHz.
std::string demoContents(double sampleRate);
