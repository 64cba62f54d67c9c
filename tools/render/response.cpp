#include "response.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

constexpr double probeLowHz = 10;
constexpr double probeHighHz = 20000;
constexpr int probesPerOctave = 8;
constexpr float probeAmplitude = 0.5f;

// The amplitude of a signal's component at the frequency, from its projection
// on a sine and a cosine over the window.
double componentAmplitude(const std::vector<float>& signal, size_t start, double frequencyHz, double sampleRate)
{
    double s = 0, c = 0;
    const double step = 2 * std::numbers::pi * frequencyHz / sampleRate;
    for (size_t n = start; n < signal.size(); ++n) {
        s += signal[n] * std::sin(step * static_cast<double>(n));
        c += signal[n] * std::cos(step * static_cast<double>(n));
    }
    return std::sqrt(s * s + c * c);
}

std::string number(double value, int decimals)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

} // namespace

double idealHighpassDb(double frequencyHz, double cutoffHz)
{
    return 20 * std::log10(frequencyHz / std::sqrt(frequencyHz * frequencyHz + cutoffHz * cutoffHz));
}

bool measureResponse(FilterHost& host, double sampleRate, double cutoffHz, int blockSize,
                     std::vector<ResponsePoint>& points, std::string& error)
{
    points.clear();
    const double highHz = std::min(probeHighHz, 0.45 * sampleRate);
    // Evenly spaced on the log axis, both ends included, at least probesPerOctave per octave.
    const int probes = static_cast<int>(std::ceil(std::log2(highHz / probeLowHz) * probesPerOctave)) + 1;
    std::vector<float> in, out;
    for (int i = 0; i < probes; ++i) {
        const double f = probeLowHz * std::pow(highHz / probeLowHz, static_cast<double>(i) / (probes - 1));
        // Settle: the glide, many time constants of the filter at its lowest
        // cutoff, and a few periods; then measure over a whole number of periods.
        const double period = sampleRate / f;
        const auto settle = static_cast<size_t>(0.2 * sampleRate + 4 * period);
        const auto measure = static_cast<size_t>(std::ceil(std::max(20.0, std::ceil(0.1 * f)) * period));
        const size_t total = settle + measure;
        in.resize(total);
        out.assign(total, 0.0f);
        const double step = 2 * std::numbers::pi * f / sampleRate;
        for (size_t n = 0; n < total; ++n)
            in[n] = probeAmplitude * static_cast<float>(std::sin(step * static_cast<double>(n)));
        if (!host.restart(cutoffHz, error))
            return false;
        for (size_t at = 0; at < total; at += static_cast<size_t>(blockSize)) {
            const auto count = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(blockSize), total - at));
            if (!host.process(0, in.data() + at, out.data() + at, count, {})) {
                error = "the plug-in refuses a block";
                return false;
            }
        }
        const double gain = componentAmplitude(out, settle, f, sampleRate) / componentAmplitude(in, settle, f, sampleRate);
        points.push_back({f, 20 * std::log10(gain), idealHighpassDb(f, cutoffHz)});
    }
    return true;
}

double crossingFrequency(const std::vector<ResponsePoint>& points, double levelDb)
{
    for (size_t i = 1; i < points.size(); ++i) {
        const ResponsePoint& a = points[i - 1];
        const ResponsePoint& b = points[i];
        if (a.gainDb < levelDb && b.gainDb >= levelDb) {
            const double t = (levelDb - a.gainDb) / (b.gainDb - a.gainDb);
            return std::exp(std::log(a.frequencyHz) + t * (std::log(b.frequencyHz) - std::log(a.frequencyHz)));
        }
    }
    return std::nan("");
}

std::string responseSvg(const std::vector<ResponsePoint>& points, double cutoffHz, double sampleRate)
{
    constexpr double width = 760, height = 440, left = 70, right = 20, top = 50, bottom = 60;
    const double plotW = width - left - right, plotH = height - top - bottom;
    const double fLow = probeLowHz, fHigh = points.empty() ? probeHighHz : points.back().frequencyHz;
    double lowest = 0;
    for (const ResponsePoint& p : points)
        lowest = std::min({lowest, p.gainDb, p.idealDb});
    const double dbTop = 6, dbBottom = std::clamp(std::floor(lowest / 10) * 10, -90.0, -30.0);
    auto x = [&](double f) { return left + plotW * std::log(f / fLow) / std::log(fHigh / fLow); };
    auto y = [&](double db) { return top + plotH * (dbTop - std::clamp(db, dbBottom, dbTop)) / (dbTop - dbBottom); };

    std::string svg;
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(width, 0) + "\" height=\"" +
           number(height, 0) + "\" viewBox=\"0 0 " + number(width, 0) + " " + number(height, 0) +
           "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg += "<text x=\"" + number(width / 2, 0) + "\" y=\"24\" text-anchor=\"middle\" font-size=\"15\">" +
           "qvfx_hipass magnitude response: cutoff " + number(cutoffHz, 2) + " Hz at " + number(sampleRate, 0) +
           " Hz</text>\n";
    // Grid: 1-2-5 steps per decade and every 10 dB.
    svg += "<g stroke=\"#ddd\" stroke-width=\"1\">\n";
    for (double decade = 1; decade <= fHigh; decade *= 10)
        for (double m : {1.0, 2.0, 5.0}) {
            const double f = decade * m;
            if (f < fLow || f > fHigh)
                continue;
            svg += "<line x1=\"" + number(x(f), 1) + "\" y1=\"" + number(top, 1) + "\" x2=\"" + number(x(f), 1) +
                   "\" y2=\"" + number(top + plotH, 1) + "\"/>\n";
        }
    for (double db = dbBottom; db <= dbTop; db += 10)
        svg += "<line x1=\"" + number(left, 1) + "\" y1=\"" + number(y(db), 1) + "\" x2=\"" + number(left + plotW, 1) +
               "\" y2=\"" + number(y(db), 1) + "\"/>\n";
    svg += "</g>\n<g fill=\"#333\">\n";
    for (double decade = 10; decade <= fHigh; decade *= 10) {
        const std::string label = decade >= 1000 ? number(decade / 1000, 0) + " kHz" : number(decade, 0) + " Hz";
        svg += "<text x=\"" + number(x(decade), 1) + "\" y=\"" + number(top + plotH + 18, 1) +
               "\" text-anchor=\"middle\">" + label + "</text>\n";
    }
    for (double db = dbBottom; db <= dbTop; db += 10)
        svg += "<text x=\"" + number(left - 8, 1) + "\" y=\"" + number(y(db) + 4, 1) + "\" text-anchor=\"end\">" +
               number(db, 0) + " dB</text>\n";
    svg += "<text x=\"" + number(left + plotW / 2, 1) + "\" y=\"" + number(height - 14, 1) +
           "\" text-anchor=\"middle\">frequency</text>\n</g>\n";
    svg += "<rect x=\"" + number(left, 1) + "\" y=\"" + number(top, 1) + "\" width=\"" + number(plotW, 1) +
           "\" height=\"" + number(plotH, 1) + "\" fill=\"none\" stroke=\"#888\"/>\n";
    // The cutoff and the -3 dB level.
    svg += "<line x1=\"" + number(x(cutoffHz), 1) + "\" y1=\"" + number(top, 1) + "\" x2=\"" + number(x(cutoffHz), 1) +
           "\" y2=\"" + number(top + plotH, 1) + "\" stroke=\"#c60\" stroke-dasharray=\"2 3\"/>\n";
    svg += "<line x1=\"" + number(left, 1) + "\" y1=\"" + number(y(-3.0103), 1) + "\" x2=\"" + number(left + plotW, 1) +
           "\" y2=\"" + number(y(-3.0103), 1) + "\" stroke=\"#c60\" stroke-dasharray=\"2 3\"/>\n";
    auto polyline = [&](bool measured) {
        std::string line;
        for (const ResponsePoint& p : points)
            line += number(x(p.frequencyHz), 2) + "," + number(y(measured ? p.gainDb : p.idealDb), 2) + " ";
        return line;
    };
    svg += "<polyline id=\"ideal\" fill=\"none\" stroke=\"#999\" stroke-width=\"4\" points=\"" + polyline(false) +
           "\"/>\n";
    svg += "<polyline id=\"measured\" fill=\"none\" stroke=\"#1f5fbf\" stroke-width=\"1.5\" points=\"" +
           polyline(true) + "\"/>\n";
    // Legend.
    const double lx = left + plotW - 250, ly = top + plotH - 50;
    svg += "<g font-size=\"12\">\n<rect x=\"" + number(lx, 1) + "\" y=\"" + number(ly, 1) +
           "\" width=\"240\" height=\"40\" fill=\"white\" stroke=\"#ccc\"/>\n";
    svg += "<line x1=\"" + number(lx + 10, 1) + "\" y1=\"" + number(ly + 14, 1) + "\" x2=\"" + number(lx + 40, 1) +
           "\" y2=\"" + number(ly + 14, 1) + "\" stroke=\"#1f5fbf\" stroke-width=\"1.5\"/>\n";
    svg += "<text x=\"" + number(lx + 48, 1) + "\" y=\"" + number(ly + 18, 1) + "\">measured (plug-in)</text>\n";
    svg += "<line x1=\"" + number(lx + 10, 1) + "\" y1=\"" + number(ly + 30, 1) + "\" x2=\"" + number(lx + 40, 1) +
           "\" y2=\"" + number(ly + 30, 1) + "\" stroke=\"#999\" stroke-width=\"4\"/>\n";
    svg += "<text x=\"" + number(lx + 48, 1) + "\" y=\"" + number(ly + 34, 1) +
           "\">ideal first-order high-pass</text>\n</g>\n";
    svg += "</svg>\n";
    return svg;
}
