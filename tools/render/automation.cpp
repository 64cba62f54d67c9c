#include "tools/render/automation.h"

#include <cmath>
#include <sstream>

#include "tools/render/cutoff_range.h"

namespace {

// Far beyond any file; keeps time × rate well inside 64 bits.
constexpr double maxTimeSeconds = 1e6;

} // namespace

bool parseAutomation(const std::string& text, std::vector<AutomationPoint>& points, std::string& error)
{
    points.clear();
    // A UTF-8 byte-order mark, as some Windows editors write one, is no text.
    const std::string bom = "\xEF\xBB\xBF";
    std::istringstream lines(text.compare(0, bom.size(), bom) == 0 ? text.substr(bom.size()) : text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        const size_t comment = line.find('#');
        if (comment != std::string::npos)
            line.resize(comment);
        std::istringstream fields(line);
        std::string first;
        if (!(fields >> first))
            continue;
        std::istringstream rest(line);
        AutomationPoint point{};
        std::string extra;
        const std::string where = "line " + std::to_string(number) + ": ";
        if (!(rest >> point.timeSeconds >> point.cutoffHz) || (rest >> extra)) {
            const size_t start = line.find_first_not_of(" \t");
            const size_t end = line.find_last_not_of(" \t\r");
            std::string found = line.substr(start, end - start + 1);
            if (found.size() > 40)
                found = found.substr(0, 40) + "...";
            error = where + "expected \"time_seconds cutoff_hz\" (two numbers), found \"" + found + "\"";
            return false;
        }
        if (!std::isfinite(point.timeSeconds) || point.timeSeconds < 0 || point.timeSeconds > maxTimeSeconds) {
            error = where + "the time must lie from 0 to 1000000 seconds";
            return false;
        }
        if (!points.empty() && point.timeSeconds < points.back().timeSeconds) {
            error = where + "the times must not decrease";
            return false;
        }
        if (!cutoffInRange(point.cutoffHz)) {
            error = where + "the cutoff must lie " + cutoffRangeText();
            return false;
        }
        point.line = number;
        points.push_back(point);
    }
    if (points.empty()) {
        error = "no automation points";
        return false;
    }
    return true;
}

std::vector<SamplePoint> pointsAtSamples(const std::vector<AutomationPoint>& points, double sampleRate)
{
    std::vector<SamplePoint> out;
    out.reserve(points.size());
    for (const AutomationPoint& p : points)
        out.push_back({static_cast<int64_t>(std::llround(p.timeSeconds * sampleRate)), p.cutoffHz, p.line});
    return out;
}
