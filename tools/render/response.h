// The magnitude response of the loaded plug-in, measured with sine probes,
// and its plot beside the ideal analogue first-order high-pass.
#pragma once

#include <string>
#include <vector>

#include "filter_host.h"

struct ResponsePoint {
    double frequencyHz;
    double gainDb;  // measured
    double idealDb; // |H| = f / sqrt(f² + fc²)
};

double idealHighpassDb(double frequencyHz, double cutoffHz);

// Log-spaced probes from 10 Hz to 20 kHz (or 0.45 × the rate, if lower); each
// one a sine through a freshly restarted instance, measured after it settles.
// The host must have been started with one channel.
bool measureResponse(FilterHost& host, double sampleRate, double cutoffHz, int blockSize,
                     std::vector<ResponsePoint>& points, std::string& error);

// Where the measured gain first rises through the level, interpolated on the
// log-frequency axis; NaN when it never does.
double crossingFrequency(const std::vector<ResponsePoint>& points, double levelDb);

std::string responseSvg(const std::vector<ResponsePoint>& points, double cutoffHz, double sampleRate);
