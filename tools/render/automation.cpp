/*
 * Turns an automation file into checked time and cutoff points, and those into sample positions.
 * readAutomation loads the whole file into memory and hands it to parseAutomation; each step puts
 * its own context before the reason, so a message reads file, line, cause. pointsAtSamples is a
 * separate step because it needs a sample rate, and it relies on the limits the parser has
 * enforced. The functions share no state.
 */
#include "tools/render/automation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <sstream>

#include "tools/render/cutoff_range.h"
#include "tools/render/shown_name.h"

namespace {

// Far beyond any file; keeps time × rate well inside 64 bits.
constexpr double maxTimeSeconds = 1e6;

// The most an automation file may hold: far more than any automation, and a
// bound for a device or pipe that never ends (/dev/zero).
constexpr size_t automationBytesMost = 64 << 20;

// The whole file, each read checked: a read error is an error, wherever it
// comes, never a shorter file.
bool readTextFile(const std::string& path, std::string& text, std::string& error)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    // fstat runs only on a valid descriptor, and errno is turned into text before close can
    // overwrite it.
    if (fd < 0 || fstat(fd, &info) != 0) {
        error = shownName(path) + ": " + std::strerror(errno);
        if (fd >= 0)
            close(fd);
        return false;
    }
    // Opening a directory read-only succeeds, so it has to be told apart here.
    if (S_ISDIR(info.st_mode)) {
        close(fd);
        error = shownName(path) + ": is a directory";
        return false;
    }
    text.clear();
    char buffer[1 << 16];
    // Only end of file returns true; a read error or too much text breaks out to the shared close
    // and false.
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = "cannot read " + shownName(path) + ": " + std::strerror(errno);
            break;
        }
        if (n == 0) {
            close(fd);
            return true;
        }
        // Tested before appending, so text never grows past the limit; exactly 64 MiB still
        // passes.
        if (text.size() + static_cast<size_t>(n) > automationBytesMost) {
            error = shownName(path) + ": more than 64 MiB, no automation file (lines of \"time_seconds cutoff_hz\")";
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return false;
}

} // namespace

bool parseAutomation(const std::string& text, std::vector<AutomationPoint>& points, std::string& error)
{
    points.clear();
    // A UTF-8 byte-order mark, as some Windows editors write one, is no text.
    const std::string bom = "\xEF\xBB\xBF";
    std::istringstream lines(text.compare(0, bom.size(), bom) == 0 ? text.substr(bom.size()) : text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        // Cutting at '#' turns "0.5 1000 # open" into "0.5 1000 ". Skipped lines still count in
        // number, so messages match an editor's line numbers.
        const size_t comment = line.find('#');
        if (comment != std::string::npos)
            line.resize(comment);
        std::istringstream fields(line);
        std::string first;
        if (!(fields >> first))
            continue;
        // A second stream from the line's start, as fields has already consumed the first word.
        std::istringstream rest(line);
        AutomationPoint point{};
        std::string extra;
        const std::string where = "line " + std::to_string(number) + ": ";
        // Reading extra must fail: "1 500 x" is refused for its third word. A trailing carriage
        // return counts as white space, so CRLF files parse.
        if (!(rest >> point.timeSeconds >> point.cutoffHz) || (rest >> extra)) {
            // The line holds at least one word here, so both searches find a position.
            const size_t start = line.find_first_not_of(" \t");
            const size_t end = line.find_last_not_of(" \t\r");
            std::string found = line.substr(start, end - start + 1);
            if (found.size() > 40)
                found = found.substr(0, 40) + "...";
            error = where + "expected \"time_seconds cutoff_hz\" (two numbers), found \"" + spelledControls(found) + "\"";
            return false;
        }
        // isfinite is needed because NaN would pass both comparisons.
        if (!std::isfinite(point.timeSeconds) || point.timeSeconds < 0 || point.timeSeconds > maxTimeSeconds) {
            error = where + "the time must lie from 0 to 1000000 seconds";
            return false;
        }
        // Equal times are allowed, and their order in the file is kept.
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
    // At 44100 Hz, 0.5 s falls on sample 22050. Close points may share a sample.
    for (const AutomationPoint& p : points)
        out.push_back({static_cast<int64_t>(std::llround(p.timeSeconds * sampleRate)), p.cutoffHz, p.line});
    return out;
}

bool readAutomation(const std::string& path, std::vector<AutomationPoint>& points, std::string& error)
{
    std::string text;
    if (!readTextFile(path, text, error))
        return false;
    if (!parseAutomation(text, points, error)) {
        // Only parse errors get the file's name here; readTextFile's reasons already carry it.
        error = shownName(path) + ": " + error;
        return false;
    }
    return true;
}
