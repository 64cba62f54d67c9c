// The command line of qvfx-render, and the help text that its --help and its
// manual page both show.
#pragma once

#include <string>
#include <vector>

struct RenderOptions {
    std::string bundle;       // the bundle folder to load
    double cutoffHz = 1000;   // the fixed cutoff, or the response's cutoff
    bool cutoffGiven = false;
    std::string automationFile;
    int blockSize = 512;
    double sampleRate = 48000; // for the demo signal and the response
    bool rateGiven = false;
    std::string type;          // the output's container, named as an extension
    int bits = 0;              // the output's sample size (0: chosen from the input)
    std::string encoding;      // signed, unsigned, float, or sox's longer names; lower case
    bool info = false;
    bool demo = false;
    std::string responseSvg;
    bool printPoints = false;
    bool help = false;
    bool version = false;
    bool quiet = false;        // no summary line, no progress
    std::string input, output; // "-": standard input or output
    // Many inputs into one folder, each under its own name, on this many jobs
    // at once (0: one a core).
    std::string outputFolder;
    std::vector<std::string> inputs;
    int jobs = 0;
};

inline constexpr const char* defaultDemoOutput = "qvfx-demo.wav";

// Fills options from argv; false with a one-line reason on a bad command line
// (a usage error: exit status 2).
bool parseOptions(int argc, char** argv, RenderOptions& options, std::string& error);

// The usage lines alone, for a call without arguments.
std::string usageLines();
// What --help prints.
std::string helpText();
// The manual page qvfx-render.1, in roff, from the same text as --help.
std::string manualPage(const std::string& version);
