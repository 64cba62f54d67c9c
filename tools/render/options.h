// The command line of qvfx-render.
#pragma once

#include <string>

struct RenderOptions {
    std::string bundle;       // the bundle folder to load
    double cutoffHz = 1000;   // the fixed cutoff, or the response's cutoff
    bool cutoffGiven = false;
    std::string automationFile;
    int blockSize = 512;
    double sampleRate = 48000; // for the demo signal and the response
    bool info = false;
    bool demo = false;
    std::string responseSvg;
    bool printPoints = false;
    bool help = false;
    std::string input, output; // empty input: the demo signal
};

inline constexpr const char* defaultDemoOutput = "qvfx-demo.wav";

// Fills options from argv; false with a one-line reason on a bad command line.
bool parseOptions(int argc, char** argv, RenderOptions& options, std::string& error);

const char* usageText();
