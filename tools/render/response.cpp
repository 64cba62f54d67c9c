/*
 * Sends sine probes through channel 0 of the host, turns each output into a gain in dB, and draws
 * the gains beside two formula curves as SVG text. The sweep stores its points in rising frequency
 * and then bisects between the first two that straddle half power, so one probing routine serves
 * both steps. That routine restarts the host before each sine, which keeps one probe's filter
 * state out of the next. The drawing works from the finished response alone and takes its
 * frequency range from the last point, so it needs no plug-in.
 */
#include "tools/render/response.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <numbers>

namespace {

constexpr double probeLowHz = 10;
constexpr double probeHighHz = 20000;
constexpr int probesPerOctave = 8;
constexpr float probeAmplitude = 0.5f;
constexpr double minus3dB = -3.0103; // half the power
// The largest warp angle the plug-in prewarps with: 0.2495 turns, just below
// a quarter, where the tangent has its pole.
constexpr double maxWarpAngle = 0.2495 * 2 * std::numbers::pi;

// The amplitude of a signal's component at the frequency, from its projection
// on a sine and a cosine over the window.
double componentAmplitude(const std::vector<float>& signal, size_t start, double frequencyHz, double sampleRate)
{
    // The sums lack the 2/N factor that would make them true amplitudes. probeGain divides two
    // results taken over the same window, so the factor cancels; a single result means nothing on
    // its own.
    double s = 0, c = 0;
    const double step = 2 * std::numbers::pi * frequencyHz / sampleRate;
    for (size_t n = start; n < signal.size(); ++n) {
        s += signal[n] * std::sin(step * static_cast<double>(n));
        c += signal[n] * std::cos(step * static_cast<double>(n));
    }
    // The filter shifts the phase, which moves energy between the two sums. Their root of squares
    // stays the same whatever the shift.
    return std::sqrt(s * s + c * c);
}

std::string number(double value, int decimals)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

} // namespace

// At the cutoff w equals wc, so the ratio is 1/sqrt(2), or -3.01 dB. The frequency must lie above
// 0, where the logarithm is minus infinity, and below half the rate, where the tangent has its
// pole.
double idealDigitalHighpassDb(double frequencyHz, double cutoffHz, double sampleRate)
{
    const double w = std::tan(std::numbers::pi * frequencyHz / sampleRate);
    // The limit takes hold above 0.499 of the rate, which is 23952 Hz at 48 kHz. Without it the
    // tangent would blow up at half the rate and come back with the wrong size beyond it.
    const double wc = std::tan(std::min(std::numbers::pi * cutoffHz / sampleRate, maxWarpAngle));
    return 20 * std::log10(w / std::sqrt(w * w + wc * wc));
}

// A tenth of the cutoff gives about -20.04 dB, close to the 20 dB per decade of a first-order
// slope. The sample rate plays no part here.
double analogHighpassDb(double frequencyHz, double cutoffHz)
{
    return 20 * std::log10(frequencyHz / std::sqrt(frequencyHz * frequencyHz + cutoffHz * cutoffHz));
}

namespace {

// The plug-in's gain at one frequency, in dB.
bool probeGain(FilterHost& host, double f, double sampleRate, double cutoffHz, int blockSize, double& gainDb,
               std::string& error)
{
    // Settle: the glide, many time constants of the filter at its lowest
    // cutoff, and a few periods; then measure over a whole number of periods.
    const double period = sampleRate / f;
    // At 48 kHz a 10 Hz probe has a period of 4800 samples, so it settles for 9600 + 19200 = 28800
    // samples.
    const auto settle = static_cast<size_t>(0.2 * sampleRate + 4 * period);
    // At least 20 periods, and from 200 Hz up at least a tenth of a second: 10 Hz at 48 kHz takes
    // 96000 samples, 1 kHz takes 100 periods or 4800 samples. Over whole periods a constant offset
    // adds next to nothing to the projection; rounding up lengthens the window by less than one
    // sample.
    const auto measure = static_cast<size_t>(std::ceil(std::max(20.0, std::ceil(0.1 * f)) * period));
    const size_t total = settle + measure;
    std::vector<float> in(total), out(total, 0.0f);
    const double step = 2 * std::numbers::pi * f / sampleRate;
    for (size_t n = 0; n < total; ++n)
        in[n] = probeAmplitude * static_cast<float>(std::sin(step * static_cast<double>(n)));
    if (!host.restart(cutoffHz, error))
        return false;
    // The last block may be short: 124800 samples in blocks of 512 end with one of 384. The block
    // size must be above zero, since the loop advances by it.
    for (size_t at = 0; at < total; at += static_cast<size_t>(blockSize)) {
        const auto count = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(blockSize), total - at));
        // The empty change list leaves the cutoff at the value given to the restart.
        if (!host.process(0, in.data() + at, out.data() + at, count, {})) {
            error = "the plug-in refuses a block";
            return false;
        }
    }
    // Input and output are projected over the same settled window, so the probe's amplitude
    // divides out too. A silent output gives minus infinity, which still compares as below -3 dB.
    gainDb = 20 * std::log10(componentAmplitude(out, settle, f, sampleRate) / componentAmplitude(in, settle, f, sampleRate));
    return true;
}

} // namespace

bool measureResponse(FilterHost& host, double sampleRate, double cutoffHz, int blockSize, Response& response,
                     std::string& error)
{
    // A reused response must not keep old results. The NaN stays in place if the sweep finds no
    // crossing.
    response.points.clear();
    response.minus3dBHz = std::nan("");
    // At 44.1 kHz the sweep ends at 19845 Hz, at 48 kHz at 20000 Hz. This keeps the probes below
    // half the rate, where the ideal curve's tangent has its pole.
    const double highHz = std::min(probeHighHz, 0.45 * sampleRate);
    // Evenly spaced on the log axis, both ends included, at least probesPerOctave per octave.
    const int probes = static_cast<int>(std::ceil(std::log2(highHz / probeLowHz) * probesPerOctave)) + 1;
    // For 10 Hz to 20 kHz, log2(2000) * 8 is about 87.7, which makes 89 probes; dividing the index
    // by 88 puts the last one on the upper end.
    for (int i = 0; i < probes; ++i) {
        const double f = probeLowHz * std::pow(highHz / probeLowHz, static_cast<double>(i) / (probes - 1));
        double gain = 0;
        if (!probeGain(host, f, sampleRate, cutoffHz, blockSize, gain, error))
            return false;
        response.points.push_back({f, gain, idealDigitalHighpassDb(f, cutoffHz, sampleRate),
                                   analogHighpassDb(f, cutoffHz)});
    }
    // The gain rises with the frequency: halve the interval around -3.01 dB
    // on the log axis until it is a millionth of the frequency wide.
    const std::vector<ResponsePoint>& points = response.points;
    // Just the first rising crossing counts. If the cutoff lies so low that even the first probe
    // is above -3 dB, no pair matches.
    for (size_t i = 1; i < points.size(); ++i) {
        if (!(points[i - 1].gainDb < minus3dB && points[i].gainDb >= minus3dB))
            continue;
        double low = points[i - 1].frequencyHz, high = points[i].frequencyHz;
        // Neighbouring probes of a full sweep are a factor of about 1.09 apart, so some 17
        // halvings, each a complete probe, reach the limit. The geometric mean is the midpoint on
        // a log axis.
        while (high / low > 1 + 1e-6) {
            const double middle = std::sqrt(low * high);
            double gain = 0;
            if (!probeGain(host, middle, sampleRate, cutoffHz, blockSize, gain, error))
                return false;
            (gain < minus3dB ? low : high) = middle;
        }
        response.minus3dBHz = std::sqrt(low * high);
        break;
    }
    return true;
}

std::string responseSvg(const Response& response, double cutoffHz, double sampleRate)
{
    const std::vector<ResponsePoint>& points = response.points;
    constexpr double width = 760, height = 440, left = 70, right = 20, top = 50, bottom = 60;
    const double plotW = width - left - right, plotH = height - top - bottom;
    const double fLow = probeLowHz, fHigh = points.empty() ? probeHighHz : points.back().frequencyHz;
    double lowest = 0;
    for (const ResponsePoint& p : points)
        lowest = std::min({lowest, p.gainDb, p.idealDb, p.analogDb});
    // The floor goes down to a multiple of 10: a lowest value of -47.3 gives -50. The clamp keeps
    // at least 30 dB in view and also turns minus infinity into -90.
    const double dbTop = 6, dbBottom = std::clamp(std::floor(lowest / 10) * 10, -90.0, -30.0);
    // The band's low end lands on the left edge at 70, its high end on the right edge at 740.
    auto x = [&](double f) { return left + plotW * std::log(f / fLow) / std::log(fHigh / fLow); };
    // SVG's y axis points down, hence the subtraction from dbTop. Values outside the scale are
    // drawn on the frame's edge.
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
    // Decade 1 lies wholly below 10 Hz and draws nothing. With a band that ends at 19845 Hz the
    // last line is at 10 kHz.
    for (double decade = 1; decade <= fHigh; decade *= 10)
        for (double m : {1.0, 2.0, 5.0}) {
            const double f = decade * m;
            if (f < fLow || f > fHigh)
                continue;
            svg += "<line x1=\"" + number(x(f), 1) + "\" y1=\"" + number(top, 1) + "\" x2=\"" + number(x(f), 1) +
                   "\" y2=\"" + number(top + plotH, 1) + "\"/>\n";
        }
    // The floor is a multiple of 10, so the steps hit 0 dB exactly and stop there, as 10 is above
    // dbTop.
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
    // The pointer to member picks the curve, so all three share the same axes and clamping.
    auto polyline = [&](double ResponsePoint::*db) {
        std::string line;
        for (const ResponsePoint& p : points)
            line += number(x(p.frequencyHz), 2) + "," + number(y(p.*db), 2) + " ";
        return line;
    };
    // Later elements paint over earlier ones. The wide ideal line comes before the thin measured
    // one, so both stay visible where they coincide.
    svg += "<polyline id=\"analog\" fill=\"none\" stroke=\"#bbb\" stroke-width=\"1\" stroke-dasharray=\"4 3\" points=\"" +
           polyline(&ResponsePoint::analogDb) + "\"/>\n";
    svg += "<polyline id=\"ideal\" fill=\"none\" stroke=\"#999\" stroke-width=\"4\" points=\"" +
           polyline(&ResponsePoint::idealDb) + "\"/>\n";
    svg += "<polyline id=\"measured\" fill=\"none\" stroke=\"#1f5fbf\" stroke-width=\"1.5\" points=\"" +
           polyline(&ResponsePoint::gainDb) + "\"/>\n";
    // Legend.
    const double lx = left + plotW - 330, ly = top + plotH - 66;
    svg += "<g font-size=\"12\">\n<rect x=\"" + number(lx, 1) + "\" y=\"" + number(ly, 1) +
           "\" width=\"320\" height=\"56\" fill=\"white\" stroke=\"#ccc\"/>\n";
    // These colours and widths repeat those of the polylines above and have to change with them.
    const struct {
        const char* stroke;
        const char* style;
        const char* text;
    } entries[] = {
        {"#1f5fbf", "stroke-width=\"1.5\"", "measured (the plug-in)"},
        {"#999", "stroke-width=\"4\"", "ideal digital high-pass (bilinear, prewarped)"},
        {"#bbb", "stroke-width=\"1\" stroke-dasharray=\"4 3\"", "analogue high-pass, for comparison"},
    };
    for (size_t i = 0; i < std::size(entries); ++i) {
        // The rows sit 14, 30 and 46 below the box's top edge, inside its height of 56; a fourth
        // would need a taller box.
        const double ey = ly + 14 + 16 * static_cast<double>(i);
        svg += "<line x1=\"" + number(lx + 10, 1) + "\" y1=\"" + number(ey, 1) + "\" x2=\"" + number(lx + 40, 1) +
               "\" y2=\"" + number(ey, 1) + "\" stroke=\"" + entries[i].stroke + "\" " + entries[i].style + "/>\n";
        svg += "<text x=\"" + number(lx + 48, 1) + "\" y=\"" + number(ey + 4, 1) + "\">" + entries[i].text + "</text>\n";
    }
    svg += "</g>\n";
    svg += "</svg>\n";
    return svg;
}
