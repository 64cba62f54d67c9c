// The magnitude response of the loaded plug-in, measured with sine probes,
// and its plot beside the ideal digital first-order high-pass (the bilinear
// transform prewarped at the cutoff, as the plug-in designs it) and, faintly,
// the analogue one, which no digital filter follows near the Nyquist frequency.
#pragma once

#include <string>
#include <vector>

#include "tools/render/filter_host.h"

struct ResponsePoint {
    double frequencyHz;
    double gainDb;   // measured
    double idealDb;  // the ideal digital high-pass
    double analogDb; // |H| = f / sqrt(f² + fc²)
};

struct Response {
    std::vector<ResponsePoint> points;
    double minus3dBHz; // where the measured gain rises through -3.01 dB; NaN outside the band
};

// The ideal digital first-order high-pass: the bilinear transform of
// s / (s + wc), prewarped at the cutoff, whose angle the plug-in holds just
// below a quarter turn: |H| = W / sqrt(W² + Wc²), W = tan(pi f / rate).
double idealDigitalHighpassDb(double frequencyHz, double cutoffHz, double sampleRate);
double analogHighpassDb(double frequencyHz, double cutoffHz);

// Log-spaced probes from 10 Hz to 20 kHz (or 0.45 × the rate, if lower); each
// one a sine through a freshly restarted instance, measured after it settles.
// The -3 dB point is then narrowed down between the two probes around it.
// The host must have been started with one channel.
bool measureResponse(FilterHost& host, double sampleRate, double cutoffHz, int blockSize, Response& response,
                     std::string& error);

std::string responseSvg(const Response& response, double cutoffHz, double sampleRate);
