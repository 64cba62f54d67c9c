#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// The whole text as a finite number, or false.
bool parseNumber(const std::string& text, double& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && end == text.c_str() + text.size() && std::isfinite(value);
}

bool parseInteger(const std::string& text, long& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && end == text.c_str() + text.size();
}

} // namespace

const char* usageText()
{
    return "usage: qvfx-render [--bundle DIR] [--cutoff HZ | --automate FILE] [--block N] in.wav out.wav\n"
           "       qvfx-render [--bundle DIR] [--cutoff HZ] [--rate HZ] [--block N] --demo [out.wav]\n"
           "       qvfx-render [--bundle DIR] [--cutoff HZ] [--rate HZ] --response out.svg [--points]\n"
           "       qvfx-render [--bundle DIR] --info\n"
           "\n"
           "Filters an audio file through the qvfx_hipass VST 3 plug-in, one instance per channel.\n"
           "  --bundle DIR     the qvfx_hipass.vst3 bundle to load (default: this build's, else the installed one)\n"
           "  --cutoff HZ      cutoff from 20 to 20000 Hz (default 1000)\n"
           "  --automate FILE  cutoff automation: lines of \"time_seconds cutoff_hz\"; # starts a comment\n"
           "  --block N        block size in samples, 1 to 65536 (default 512)\n"
           "  --rate HZ        sample rate of the demo signal and the response (default 48000)\n"
           "  --demo           filter the built-in demo signal (output default: qvfx-demo.wav);\n"
           "                   also what a call without input and output does\n"
           "  --response SVG   measure the magnitude response and plot it beside the ideal high-pass\n"
           "  --points         with --response: print the measured points on stdout\n"
           "  --info           print the module's factory, classes and parameter as JSON\n";
}

bool parseOptions(int argc, char** argv, RenderOptions& options, std::string& error)
{
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string text;
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--info") {
            options.info = true;
        } else if (arg == "--demo") {
            options.demo = true;
        } else if (arg == "--points") {
            options.printPoints = true;
        } else if (arg == "--bundle") {
            if (!value(options.bundle))
                return false;
        } else if (arg == "--automate") {
            if (!value(options.automationFile))
                return false;
        } else if (arg == "--response") {
            if (!value(options.responseSvg))
                return false;
        } else if (arg == "--cutoff") {
            if (!value(text))
                return false;
            if (!parseNumber(text, options.cutoffHz) || options.cutoffHz < 20 || options.cutoffHz > 20000) {
                error = "bad --cutoff value '" + text + "': give a cutoff from 20 to 20000 Hz";
                return false;
            }
            options.cutoffGiven = true;
        } else if (arg == "--block") {
            if (!value(text))
                return false;
            long block = 0;
            if (!parseInteger(text, block) || block < 1 || block > 65536) {
                error = "bad --block value '" + text + "': give a block size from 1 to 65536 samples";
                return false;
            }
            options.blockSize = static_cast<int>(block);
        } else if (arg == "--rate") {
            if (!value(text))
                return false;
            if (!parseNumber(text, options.sampleRate) || options.sampleRate < 8000 || options.sampleRate > 768000) {
                error = "bad --rate value '" + text + "': give a sample rate from 8000 to 768000 Hz";
                return false;
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option " + arg;
            return false;
        } else {
            positional.push_back(arg);
        }
    }
    if (options.help)
        return true;
    if (options.cutoffGiven && !options.automationFile.empty()) {
        error = "give either --cutoff or --automate, not both";
        return false;
    }
    if (options.printPoints && options.responseSvg.empty()) {
        error = "--points goes with --response";
        return false;
    }
    if (options.info) {
        if (!positional.empty() || options.demo || !options.responseSvg.empty()) {
            error = "--info takes no files";
            return false;
        }
        return true;
    }
    if (options.demo) {
        if (positional.size() > 1) {
            error = "--demo takes at most one file, the output";
            return false;
        }
        options.output = positional.empty() ? defaultDemoOutput : positional[0];
    } else if (positional.size() == 2) {
        options.input = positional[0];
        options.output = positional[1];
    } else if (positional.size() == 1) {
        error = "missing the output file after " + positional[0];
        return false;
    } else if (positional.size() > 2) {
        error = "too many files: give one input and one output";
        return false;
    } else if (options.responseSvg.empty()) {
        options.demo = true; // nothing to do but the demo
        options.output = defaultDemoOutput;
    }
    if (!options.automationFile.empty() && options.demo == false && options.input.empty()) {
        error = "--automate needs an input file or --demo";
        return false;
    }
    return true;
}
